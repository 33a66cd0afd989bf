// touch_memory MIB: allocates two buffers of MIB mebibytes and writes each
// once, the least that holding two captured streams of that size costs (page
// faults and the zeroing of fresh pages), for comparison with a capture.
#include <sys/mman.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

int main(int argc, char** argv) {
  const std::size_t bytes = argc == 2 ? std::strtoul(argv[1], nullptr, 10) << 20 : 0;
  if (bytes == 0) {
    std::fputs("usage: touch_memory MIB\n", stderr);
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  // Aligned to huge pages and advised like the runner's large blocks.
  const std::align_val_t alignment{2 << 20};
  char* streams[2];
  for (char*& buffer : streams) {
    buffer = static_cast<char*>(::operator new[](bytes, alignment));
#ifdef MADV_HUGEPAGE
    (void)::madvise(buffer, bytes, MADV_HUGEPAGE);
#endif
    std::memset(buffer, 'x', bytes);
  }
  const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
  for (char* buffer : streams) {
    if (buffer[bytes / 2] != 'x') return 1;  // keeps the writes
    ::operator delete[](buffer, alignment);
  }
  std::fprintf(stderr, "touch_memory: %.6f s\n", seconds.count());
  return 0;
}
