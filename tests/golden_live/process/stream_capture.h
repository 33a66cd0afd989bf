#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace golden_live {

/// One output stream as it arrives. The bytes go into blocks that never
/// move, and are joined once at the end: a string grown by doubling would
/// copy everything read so far at each growth and briefly hold two copies of
/// it, so a large output would cost twice its size in memory.
class StreamCapture {
 public:
  /// Keeps at most `limit` bytes; none: as many as arrive.
  explicit StreamCapture(std::optional<std::size_t> limit = std::nullopt) : limit_(limit) {}

  /// Room for the next read, uninitialised; empty once the limit is reached.
  std::span<char> free_space();
  /// Counts `n` bytes written at the start of the last `free_space()`.
  void commit(std::size_t n) {
    blocks_.back().used += n;
    total_ += n;
  }
  /// Everything read, as one string; each block is released once copied, so
  /// the stream is held about once, not twice, while they are joined.
  std::string take();

 private:
  struct BlockDelete {
    std::align_val_t alignment;
    void operator()(char* bytes) const noexcept { ::operator delete[](bytes, alignment); }
  };
  struct Block {
    std::unique_ptr<char[], BlockDelete> bytes;  // uninitialised: reads fill it
    std::size_t size = 0;
    std::size_t used = 0;
  };

  void add_block();

  std::vector<Block> blocks_;
  std::size_t total_ = 0;
  std::optional<std::size_t> limit_;
};

}  // namespace golden_live
