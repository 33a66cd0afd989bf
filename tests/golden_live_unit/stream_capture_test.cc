#include "process/stream_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace golden_live {
namespace {

// Bytes that differ from one position to the next, so that a lost, doubled
// or misplaced chunk shows.
std::string pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return bytes;
}

// Feeds `bytes` to `capture` in reads of at most `chunk`, as a read loop
// does: each into the free space offered, never more than it offers.
void feed(StreamCapture& capture, std::string_view bytes, std::size_t chunk) {
  while (!bytes.empty()) {
    const std::span<char> space = capture.free_space();
    ASSERT_FALSE(space.empty());
    const std::size_t n = std::min({chunk, space.size(), bytes.size()});
    std::memcpy(space.data(), bytes.data(), n);
    capture.commit(n);
    bytes.remove_prefix(n);
  }
}

struct CaptureRow {
  std::size_t size;
  std::size_t chunk;                   // the most one read delivers
  std::optional<std::size_t> limit{};  // none: no limit
};

// Sizes on both sides of the first allocation and of several growths, in
// reads small, odd and larger than the free space; under a limit that the
// first allocation holds, and one it does not (the stream's memory then
// grows straight to the limit).
TEST(StreamCapture, HoldsExactlyTheBytesReadAcrossGrowths) {
  const std::vector<CaptureRow> rows = {
      {0, 1},
      {1, 1},
      {65535, 4096},
      {65536, 65536},
      {65537, 7},
      {200001, 65536},
      {(3 << 20) + 7, 1 << 20},
      {(9 << 20) + 1, 100003},
      {1000, 333, 1000},
      {100000, 4099, 100000},
  };
  for (const CaptureRow& row : rows) {
    const std::string expected = pattern(row.size);
    StreamCapture capture(row.limit);
    feed(capture, expected, row.chunk);
    EXPECT_EQ(capture.size(), row.size);
    if (row.limit) {
      EXPECT_TRUE(capture.free_space().empty()) << "full at " << *row.limit;
    }
    const CapturedBytes bytes = capture.take();
    EXPECT_EQ(bytes.size(), row.size) << "size " << row.size << ", reads of " << row.chunk;
    EXPECT_TRUE(bytes.view() == expected) << "size " << row.size << ", reads of " << row.chunk;
  }
}

// The result is the memory the reads filled, not a copy of it.
TEST(StreamCapture, TakeHandsOverTheFilledMemoryWithoutCopying) {
  StreamCapture capture;
  feed(capture, pattern(5 << 20), 1 << 20);
  const std::span<char> tail = capture.free_space();
  const char* start = tail.data() - capture.size();
  const CapturedBytes bytes = capture.take();
  EXPECT_EQ(bytes.data(), start);
}

// Taking empties the capture, which can then capture again; what was taken
// stays valid after the capture and after every copy of it is gone.
TEST(StreamCapture, TakenBytesOutliveTheCaptureAndItsNextUse) {
  CapturedBytes first_copy;
  CapturedBytes second;
  {
    StreamCapture capture;
    feed(capture, "first stream", 5);
    CapturedBytes first = capture.take();
    first_copy = first;
    EXPECT_EQ(capture.size(), 0u);
    EXPECT_TRUE(capture.take().empty());
    feed(capture, pattern(300000), 65536);
    second = capture.take();
  }
  EXPECT_EQ(first_copy, "first stream");
  EXPECT_TRUE(second.view() == pattern(300000));
}

}  // namespace
}  // namespace golden_live
