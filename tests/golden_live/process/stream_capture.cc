#include "process/stream_capture.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

// ThreadSanitizer does not follow mremap: the range a mapping moved away from
// keeps its history, and memory mapped there later (the other stream's)
// reads as raced. Its builds take the realloc path, as other systems do.
#if defined(__linux__) && !defined(__SANITIZE_THREAD__)
#define GOLDEN_LIVE_CAPTURE_IN_MAPPINGS 1
#include <sys/mman.h>
#endif

namespace golden_live {
namespace {

// Small outputs, the usual case, fit the first allocation. The memory grows
// once less than kLeastRoom is left: a short output's last read (end of
// file) needs no growth, and a large one's reads stay large, since each
// growth doubles the room.
constexpr std::size_t kFirstCapacity = 64 * 1024;
constexpr std::size_t kLeastRoom = 4 * 1024;

#if defined(GOLDEN_LIVE_CAPTURE_IN_MAPPINGS)
constexpr std::size_t kHugePage = 2 * 1024 * 1024;

// Page faults are most of what holding a large output costs; transparent
// huge pages cut their number by 512. Advice only: ignored where unsupported.
void advise_huge_pages(char* data, std::size_t size) {
#ifdef MADV_HUGEPAGE
  if (size < 2 * kHugePage) return;
  (void)::madvise(data, size, MADV_HUGEPAGE);
#else
  (void)data;
  (void)size;
#endif
}

// Up to kFirstCapacity the bytes are heap memory: most outputs are a few
// hundred bytes, and unmapping a mapping of their own, at the end of every
// run, makes the kernel interrupt the other core whenever another thread of
// this program runs there (to flush its TLB). A stream that outgrows it
// moves into a private anonymous mapping, its first bytes copied once; from
// there it grows with mremap, which moves pages instead of copying bytes,
// and pages become resident only when a read writes them, so capacity not
// yet used costs address space, not memory.
bool on_heap(std::size_t capacity) { return capacity <= kFirstCapacity; }

char* resize_bytes(char* data, std::size_t used, std::size_t old_capacity, std::size_t capacity) {
  if (on_heap(capacity)) {
    void* moved = std::realloc(data, capacity);
    if (moved == nullptr) throw std::bad_alloc();
    return static_cast<char*>(moved);
  }
  void* moved = nullptr;
  if (data == nullptr || on_heap(old_capacity)) {
    moved = ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (moved == MAP_FAILED) throw std::bad_alloc();
    if (data != nullptr) {
      std::memcpy(moved, data, used);
      std::free(data);
    }
  } else {
    moved = ::mremap(data, old_capacity, capacity, MREMAP_MAYMOVE);
    if (moved == MAP_FAILED) throw std::bad_alloc();
  }
  advise_huge_pages(static_cast<char*>(moved), capacity);
  return static_cast<char*>(moved);
}

void release_bytes(const void* data, std::size_t capacity) noexcept {
  if (on_heap(capacity)) {
    std::free(const_cast<void*>(data));
  } else if (data != nullptr) {
    ::munmap(const_cast<void*>(data), capacity);
  }
}
#else
char* resize_bytes(char* data, std::size_t, std::size_t, std::size_t capacity) {
  void* moved = std::realloc(data, capacity);
  if (moved == nullptr) throw std::bad_alloc();
  return static_cast<char*>(moved);
}

void release_bytes(const void* data, std::size_t) noexcept { std::free(const_cast<void*>(data)); }
#endif

}  // namespace

StreamCapture::~StreamCapture() { release_bytes(data_, capacity_); }

std::span<char> StreamCapture::free_space() {
  if (limit_ && size_ >= *limit_) return {};
  if (capacity_ - size_ < kLeastRoom) {
    std::size_t wanted = std::max(kFirstCapacity, capacity_ * 2);
    // No more room than the limit can use: once the capacity is the limit,
    // the room left is all the stream may still bring.
    if (limit_) wanted = std::min(wanted, *limit_);
    if (wanted > capacity_) grow(wanted);
  }
  std::size_t room = capacity_ - size_;
  if (limit_) room = std::min(room, *limit_ - size_);
  return {data_ + size_, room};
}

void StreamCapture::grow(std::size_t capacity) {
  data_ = resize_bytes(data_, size_, capacity_, capacity);
  capacity_ = capacity;
}

CapturedBytes StreamCapture::take() {
  if (data_ == nullptr) return {};
  const std::size_t capacity = std::exchange(capacity_, 0);
  char* data = std::exchange(data_, nullptr);
  const std::string_view bytes(data, std::exchange(size_, 0));
  // Should the owner's own allocation fail, shared_ptr releases the memory
  // through the deleter before it throws.
  return CapturedBytes(std::shared_ptr<const void>(
                           data, [capacity](const void* held) { release_bytes(held, capacity); }),
                       bytes);
}

}  // namespace golden_live
