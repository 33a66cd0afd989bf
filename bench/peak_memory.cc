// peak_memory COMMAND [ARGUMENT...]: runs COMMAND with its stdout and stderr
// read through pipes and thrown away, and prints, one "name value" a line:
//   max_rss_kib   - the command's peak resident memory (wait4's ru_maxrss)
//   report_bytes  - how many bytes it wrote to stdout and stderr together
//   seconds       - how long it ran
//   exit_code     - its exit status, or 128 + the signal that ended it
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

extern char** environ;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: peak_memory COMMAND [ARGUMENT...]\n", stderr);
    return 2;
  }
  int out[2], err[2];
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
    std::fprintf(stderr, "peak_memory: pipe2: %s\n", std::strerror(errno));
    return 1;
  }
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  ::posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = -1;
  const int spawned = ::posix_spawnp(&pid, argv[1], &actions, nullptr, argv + 1, environ);
  ::posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(err[1]);
  if (spawned != 0) {
    std::fprintf(stderr, "peak_memory: posix_spawnp %s: %s\n", argv[1], std::strerror(spawned));
    return 1;
  }

  static char scratch[64 * 1024];
  unsigned long long report_bytes = 0;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  for (int open_streams = 2; open_streams > 0;) {
    if (::poll(fds, 2, -1) < 0 && errno != EINTR) {
      std::fprintf(stderr, "peak_memory: poll: %s\n", std::strerror(errno));
      return 1;
    }
    for (pollfd& p : fds) {
      if (p.fd < 0 || p.revents == 0) continue;
      const ssize_t n = ::read(p.fd, scratch, sizeof scratch);
      if (n > 0) {
        report_bytes += static_cast<unsigned long long>(n);
      } else if (n == 0 || errno != EINTR) {
        p.fd = -1;
        --open_streams;
      }
    }
  }

  int status = 0;
  rusage usage{};
  while (::wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      std::fprintf(stderr, "peak_memory: wait4: %s\n", std::strerror(errno));
      return 1;
    }
  }
  const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
  std::printf("max_rss_kib %ld\nreport_bytes %llu\nseconds %.6f\nexit_code %d\n", usage.ru_maxrss,
              report_bytes, seconds.count(),
              WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  return 0;
}
