// The child program's POSIX half: its entry point, its system calls, and
// the roles of signals, sessions and inherited dispositions.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "helpers/child_system.h"
#include "process/command.h"
#include "unit_support/pattern.h"

// Each role runs as straight system calls on file descriptors, without stdio buffers, so output
// reaches the stream as it is written. Control goes from main, which stores the program's path, to
// run, which handles the shared roles itself and passes any other mode to run_platform_role. The
// roles that leave a process behind fork without exec, so the copy goes on holding whichever
// inherited descriptors it does not close.
extern char** environ;

namespace golden_live::unit::child {
namespace {

int descriptor(Stream stream) { return stream == Stream::out ? STDOUT_FILENO : STDERR_FILENO; }

std::string own_path;  // argv[0], set once by main

int print_signals() {
  sigset_t blocked;
  sigemptyset(&blocked);
  // With a null set, SIG_BLOCK changes nothing and only reads the current mask.
  pthread_sigmask(SIG_BLOCK, nullptr, &blocked);
  std::string blocked_list, ignored_list;
  for (int sig = 1; sig < 32; ++sig) {
    if (sigismember(&blocked, sig) == 1) blocked_list += " " + std::to_string(sig);
    struct sigaction action {};
    if (sigaction(sig, nullptr, &action) == 0 && action.sa_handler == SIG_IGN) {
      ignored_list += " " + std::to_string(sig);
    }
  }
  write_all(Stream::out, "blocked:" + blocked_list + "\nignored:" + ignored_list + "\n");
  return 0;
}

// The grandchild leaves the child's process group, as a daemon would, and
// keeps one stream open; the other it closes.
int spawn_escaped_grandchild(int milliseconds, std::string_view stream, std::size_t bytes) {
  const Stream kept = stream == "out" ? Stream::out : Stream::err;
  const Stream other = kept == Stream::out ? Stream::err : Stream::out;
  // Written before the fork, so the pattern comes from the child alone; a count of 0 writes
  // nothing.
  write_all(kept, pattern(bytes, 8));
  // The child waits until the grandchild has left its group: exiting before
  // would let the runner's kill of the group reach the grandchild too.
  int left[2];
  // No byte ever travels through this pipe. The grandchild closes its write end only after setsid,
  // and that end of file is the news that it has left the group. The child must close its own
  // write end before reading, or the read would never return.
  if (::pipe(left) != 0) return 91;
  const pid_t pid = ::fork();
  if (pid < 0) return 91;
  if (pid == 0) {
    ::setsid();
    ::close(descriptor(other));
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
  // The pid goes to the stream the grandchild closed, which keeps it apart from the pattern bytes.
  write_all(other, std::to_string(pid) + "\n");
  return 0;
}

// Any name other than KILL or TERM raises SIGINT. The text is reached only if the signal was
// ignored, blocked or handled.
int raise_signal(std::string_view name) {
  const int sig = name == "KILL" ? SIGKILL : name == "TERM" ? SIGTERM : SIGINT;
  ::raise(sig);
  write_all(Stream::out, "survived");
  return 0;
}

// Ignored dispositions and the blocked mask both survive fork and exec, so the nested run inherits
// them unless the runner resets them.
int via_ignoring_parent(const std::vector<std::string>& arguments) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGTERM, &ignore, nullptr);
  sigaction(SIGPIPE, &ignore, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);

  const common::Expected<ToolRun> run = Command(own_path).args(arguments).run();
  if (!run) {
    write_all(Stream::err, run.error());
    return 92;
  }
  write_all(Stream::out, run->stdout_bytes);
  return 0;
}

}  // namespace

// A write may take only part of the bytes, so the loop drops what was taken and goes on. Empty
// input returns true without touching the stream.
bool write_all(Stream stream, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(descriptor(stream), bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// A read error ends the count just as end of file does.
std::size_t read_all_input() {
  std::size_t total = 0;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    total += static_cast<std::size_t>(n);
  }
  return total;
}

void close_output_streams() {
  ::close(STDOUT_FILENO);
  ::close(STDERR_FILENO);
}

std::vector<std::string> environment_entries() {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) entries.emplace_back(*entry);
  return entries;
}

// The copy stays in the caller's process group, and the caller returns its pid without waiting.
std::optional<long> start_sleeping_copy(std::chrono::milliseconds sleep) {
  const pid_t pid = ::fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    // Keeps the inherited stdout and stderr open while it sleeps.
    ::usleep(static_cast<useconds_t>(sleep.count()) * 1000);
    std::_Exit(0);
  }
  return pid;
}

// Needs at least one word, which run has checked. An unknown mode, or one with too few arguments,
// gives nullopt, which run turns into exit code 64.
std::optional<int> run_platform_role(const std::vector<std::string>& words) {
  const std::string_view mode = words[0];
  if (mode == "raise" && words.size() > 1) return raise_signal(words[1]);
  if (mode == "escaped-grandchild" && words.size() > 2) {
    const std::size_t bytes = words.size() > 3 ? std::strtoull(words[3].c_str(), nullptr, 10) : 0;
    return spawn_escaped_grandchild(std::atoi(words[1].c_str()), words[2], bytes);
  }
  if (mode == "signals") return print_signals();
  if (mode == "via-ignoring-parent") {
    return via_ignoring_parent(std::vector<std::string>(words.begin() + 1, words.end()));
  }
  return std::nullopt;
}

}  // namespace golden_live::unit::child

int main(int argc, char** argv) {
  using namespace golden_live::unit::child;
  // Must precede run, since via_ignoring_parent starts this program again through it.
  own_path = argv[0];
  return run(std::vector<std::string>(argv + 1, argv + argc));
}
