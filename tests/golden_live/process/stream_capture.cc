#include "process/stream_capture.h"

#include <algorithm>
#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace golden_live {
namespace {

// Small outputs, the usual case, fit the first block; each further block
// doubles up to a size that bounds what an unfilled block can waste. Large
// blocks are aligned to whole huge pages so that all of each can use them.
constexpr std::size_t kFirstBlock = 64 * 1024;
constexpr std::size_t kLargestBlock = 4 * 1024 * 1024;
constexpr std::size_t kHugePage = 2 * 1024 * 1024;

// Page faults are most of what holding a large output costs; transparent huge
// pages cut their number by 512. Advice only: ignored where unsupported.
void advise_huge_pages(char* data, std::size_t size) {
#ifdef MADV_HUGEPAGE
  if (size < 2 * kHugePage) return;
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t begin = (start + kHugePage - 1) & ~std::uintptr_t{kHugePage - 1};
  const std::uintptr_t end = (start + size) & ~std::uintptr_t{kHugePage - 1};
  if (end > begin) (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)data;
  (void)size;
#endif
}

}  // namespace

std::span<char> StreamCapture::free_space() {
  if (limit_ && total_ >= *limit_) return {};
  if (blocks_.empty() || blocks_.back().used == blocks_.back().size) add_block();
  Block& block = blocks_.back();
  std::size_t room = block.size - block.used;
  if (limit_) room = std::min(room, *limit_ - total_);
  return {block.bytes.get() + block.used, room};
}

std::string StreamCapture::take() {
  std::string bytes;
  bytes.reserve(total_);
  advise_huge_pages(bytes.data(), total_);
  for (Block& block : blocks_) {
    bytes.append(block.bytes.get(), block.used);
    block.bytes.reset();
  }
  blocks_.clear();
  total_ = 0;
  return bytes;
}

void StreamCapture::add_block() {
  const std::size_t size =
      blocks_.empty() ? kFirstBlock : std::min(blocks_.back().size * 2, kLargestBlock);
  const std::align_val_t alignment{size >= 2 * kHugePage ? kHugePage
                                                         : __STDCPP_DEFAULT_NEW_ALIGNMENT__};
  char* bytes = static_cast<char*>(::operator new[](size, alignment));
  blocks_.push_back(Block{{bytes, BlockDelete{alignment}}, size, 0});
  advise_huge_pages(bytes, size);
}

}  // namespace golden_live
