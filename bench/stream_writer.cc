// stream_writer MIB: writes MIB mebibytes to stdout and as many to stderr, at
// the same time from two threads, so that a reader must drain both at once.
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
  char* end = nullptr;
  const unsigned long mebibytes = argc == 2 ? std::strtoul(argv[1], &end, 10) : 0;
  if (argc != 2 || *end != '\0') {
    std::fputs("usage: stream_writer MIB\n", stderr);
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
