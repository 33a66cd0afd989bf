#pragma once

#include <cstddef>
#include <optional>
#include <span>

#include "process/captured_bytes.h"

namespace golden_live {

/// One output stream as it arrives, read straight into the memory that the
/// result then holds. The memory grows by doubling. On Linux its first 64 KiB
/// are heap memory; a stream that outgrows them moves, its first bytes copied
/// once, into a private mapping grown with mremap, which moves pages instead
/// of copying bytes: every later byte is written once and the stream is
/// never held twice.
class StreamCapture {
 public:
  /// Keeps at most `limit` bytes; none: as many as arrive.
  explicit StreamCapture(std::optional<std::size_t> limit = std::nullopt) : limit_(limit) {}
  StreamCapture(const StreamCapture&) = delete;
  StreamCapture& operator=(const StreamCapture&) = delete;
  ~StreamCapture();

  /// Room for the next read, uninitialised; empty once the limit is reached,
  /// never before. Throws std::bad_alloc when the memory cannot grow.
  std::span<char> free_space();
  /// Counts `n` bytes written at the start of the last `free_space()`.
  void commit(std::size_t n) { size_ += n; }
  /// How many bytes have been committed.
  std::size_t size() const { return size_; }
  /// Everything read; the memory moves into the result, and this capture is
  /// empty again.
  CapturedBytes take();

 private:
  void grow(std::size_t capacity);

  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  std::optional<std::size_t> limit_;
};

}  // namespace golden_live
