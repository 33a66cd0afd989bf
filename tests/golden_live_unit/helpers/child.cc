// A tiny program for the runner's unit tests, driven by its arguments:
//
//   child flood OUT_BYTES ERR_BYTES [SEED]  OUT_BYTES of pattern(SEED) on stdout and
//                                           ERR_BYTES of pattern(SEED + 1) on stderr,
//                                           both at the same time
//   child read-stdin                        reads stdin to its end, prints "stdin bytes: N"
//   child cwd                               prints its working directory
//   child environ                           prints its whole environment, one entry per line
//   child args ARG...                       prints each argument followed by a NUL byte
//   child write-hex HEX                     writes the bytes spelled by HEX to stdout
//   child exit CODE                         exits with CODE
//   child raise SIGNAME                     raises KILL, TERM or INT; prints "survived" if alive
//   child sleep MS                          sleeps, then exits 0
//   child close-and-sleep MS                closes stdout and stderr, then sleeps MS
//   child grandchild MS                     prints the pid of a grandchild that keeps stdout
//                                           and stderr open for MS, then exits 0 at once
//   child escaped-grandchild MS STREAM [BYTES]
//                                           the same with a grandchild in a session of its
//                                           own that keeps only STREAM (out, err) open; first
//                                           BYTES of pattern(8) on STREAM
//   child signals                           prints "blocked:" and "ignored:" with the numbers
//                                           of the signals blocked or ignored in it
//   child sandbox-parent                    makes a sandbox home and prints its parent folder
//   child via-ignoring-parent ARG...        ignores and blocks SIGTERM and SIGPIPE in itself,
//                                           runs `child ARG...` with the suite's runner and
//                                           copies that run's stdout
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "process/command.h"
#include "sandbox/sandbox_home.h"
#include "unit_support/pattern.h"

extern char** environ;

namespace {

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) std::_Exit(90);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Small writes, alternating between the two streams in each thread's own
// pace, so a parent that drains one stream before the other deadlocks.
void write_in_chunks(int fd, const std::string& bytes) {
  constexpr std::size_t kChunk = 4096;
  for (std::size_t at = 0; at < bytes.size(); at += kChunk) {
    write_all(fd, std::string_view(bytes).substr(at, kChunk));
  }
}

int flood(std::size_t out_bytes, std::size_t err_bytes, unsigned seed) {
  const std::string out = golden_live::unit::pattern(out_bytes, seed);
  const std::string err = golden_live::unit::pattern(err_bytes, seed + 1);
  std::thread err_writer([&] { write_in_chunks(STDERR_FILENO, err); });
  write_in_chunks(STDOUT_FILENO, out);
  err_writer.join();
  return 0;
}

int read_stdin() {
  std::size_t total = 0;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    total += static_cast<std::size_t>(n);
  }
  write_all(STDOUT_FILENO, "stdin bytes: " + std::to_string(total));
  return 0;
}

int print_signals() {
  sigset_t blocked;
  sigemptyset(&blocked);
  pthread_sigmask(SIG_BLOCK, nullptr, &blocked);
  std::string blocked_list, ignored_list;
  for (int sig = 1; sig < 32; ++sig) {
    if (sigismember(&blocked, sig) == 1) blocked_list += " " + std::to_string(sig);
    struct sigaction action {};
    if (sigaction(sig, nullptr, &action) == 0 && action.sa_handler == SIG_IGN) {
      ignored_list += " " + std::to_string(sig);
    }
  }
  write_all(STDOUT_FILENO, "blocked:" + blocked_list + "\nignored:" + ignored_list + "\n");
  return 0;
}

int spawn_grandchild(int milliseconds) {
  const pid_t pid = ::fork();
  if (pid < 0) return 91;
  if (pid == 0) {
    // Keeps the inherited stdout and stderr open while it sleeps.
    ::usleep(static_cast<useconds_t>(milliseconds) * 1000);
    std::_Exit(0);
  }
  write_all(STDOUT_FILENO, std::to_string(pid) + "\n");
  return 0;
}

// The grandchild leaves the child's process group, as a daemon would, and
// keeps one stream open; the other it closes.
int spawn_escaped_grandchild(int milliseconds, std::string_view stream, std::size_t bytes) {
  write_all(stream == "out" ? STDOUT_FILENO : STDERR_FILENO, golden_live::unit::pattern(bytes, 8));
  // The child waits until the grandchild has left its group: exiting before
  // would let the runner's kill of the group reach the grandchild too.
  int left[2];
  if (::pipe(left) != 0) return 91;
  const pid_t pid = ::fork();
  if (pid < 0) return 91;
  if (pid == 0) {
    ::setsid();
    ::close(stream == "out" ? STDERR_FILENO : STDOUT_FILENO);
    ::close(left[0]);
    ::close(left[1]);
    ::usleep(static_cast<useconds_t>(milliseconds) * 1000);
    std::_Exit(0);
  }
  ::close(left[1]);
  char byte = 0;
  while (::read(left[0], &byte, 1) < 0 && errno == EINTR) {
  }
  ::close(left[0]);
  write_all(stream == "out" ? STDERR_FILENO : STDOUT_FILENO, std::to_string(pid) + "\n");
  return 0;
}

int raise_signal(std::string_view name) {
  const int sig = name == "KILL" ? SIGKILL : name == "TERM" ? SIGTERM : SIGINT;
  ::raise(sig);
  write_all(STDOUT_FILENO, "survived");
  return 0;
}

int via_ignoring_parent(const char* self, const std::vector<std::string>& arguments) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGTERM, &ignore, nullptr);
  sigaction(SIGPIPE, &ignore, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);

  const common::Expected<golden_live::ToolRun> run =
      golden_live::Command(self).args(arguments).run();
  if (!run) {
    write_all(STDERR_FILENO, run.error());
    return 92;
  }
  write_all(STDOUT_FILENO, run->stdout_bytes);
  return 0;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  std::_Exit(93);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 64;
  const std::string_view mode = argv[1];
  const auto number = [&](int i) { return i < argc ? std::strtoull(argv[i], nullptr, 10) : 0ULL; };

  if (mode == "flood") {
    return flood(number(2), number(3), static_cast<unsigned>(number(4)));
  }
  if (mode == "read-stdin") return read_stdin();
  if (mode == "cwd") {
    write_all(STDOUT_FILENO, std::filesystem::current_path().string());
    return 0;
  }
  if (mode == "environ") {
    for (char** entry = environ; *entry != nullptr; ++entry) {
      write_all(STDOUT_FILENO, std::string(*entry) + "\n");
    }
    return 0;
  }
  if (mode == "args") {
    for (int i = 2; i < argc; ++i) write_all(STDOUT_FILENO, std::string(argv[i]) + '\0');
    return 0;
  }
  if (mode == "write-hex" && argc > 2) {
    const std::string_view hex = argv[2];
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
      bytes += static_cast<char>(hex_value(hex[i]) * 16 + hex_value(hex[i + 1]));
    }
    write_all(STDOUT_FILENO, bytes);
    return 0;
  }
  if (mode == "exit") return static_cast<int>(number(2));
  if (mode == "raise" && argc > 2) return raise_signal(argv[2]);
  if (mode == "sleep") {
    std::this_thread::sleep_for(std::chrono::milliseconds(number(2)));
    return 0;
  }
  if (mode == "close-and-sleep") {
    ::close(STDOUT_FILENO);
    ::close(STDERR_FILENO);
    std::this_thread::sleep_for(std::chrono::milliseconds(number(2)));
    return 0;
  }
  if (mode == "grandchild") return spawn_grandchild(static_cast<int>(number(2)));
  if (mode == "escaped-grandchild" && argc > 3) {
    const std::size_t bytes = argc > 4 ? number(4) : 0;
    return spawn_escaped_grandchild(static_cast<int>(number(2)), argv[3], bytes);
  }
  if (mode == "signals") return print_signals();
  if (mode == "sandbox-parent") {
    try {
      const golden_live::SandboxHome home = golden_live::sandbox_home();
      write_all(STDOUT_FILENO, home.path().parent_path().string());
      return 0;
    } catch (const std::exception& e) {
      write_all(STDERR_FILENO, e.what());
      return 94;
    }
  }
  if (mode == "via-ignoring-parent") {
    return via_ignoring_parent(argv[0], std::vector<std::string>(argv + 2, argv + argc));
  }
  return 64;
}
