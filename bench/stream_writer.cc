// stream_writer MIB: writes MIB mebibytes to stdout and as many to stderr, at
// the same time from two threads, so that a reader must drain both at once.
// With BENCH_WRITER_MIB set it takes the size from there and ignores its
// arguments, so that the suite can run it as its tool: a runaway vesk.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t kMiB = 1024 * 1024;

// false when the stream broke; the reader then sees less than it expects.
bool write_mebibytes(int fd, std::size_t mebibytes, const std::vector<char>& block) {
  for (std::size_t m = 0; m < mebibytes; ++m) {
    std::size_t done = 0;
    while (done < block.size()) {
      const ssize_t n = ::write(fd, block.data() + done, block.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const char* size = std::getenv("BENCH_WRITER_MIB");
  if (size == nullptr) size = argc == 2 ? argv[1] : "";
  char* end = nullptr;
  const unsigned long mebibytes = std::strtoul(size, &end, 10);
  if (*size == '\0' || *end != '\0') {
    std::fputs("usage: stream_writer MIB, or BENCH_WRITER_MIB=MIB stream_writer ANYTHING...\n",
               stderr);
    return 2;
  }
  std::vector<char> block(kMiB);
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = (i % 64 == 63) ? '\n' : 'a' + i % 26;

  bool stderr_ok = true;
  std::thread to_stderr([&] { stderr_ok = write_mebibytes(STDERR_FILENO, mebibytes, block); });
  const bool stdout_ok = write_mebibytes(STDOUT_FILENO, mebibytes, block);
  to_stderr.join();
  return stdout_ok && stderr_ok ? 0 : 1;
}
