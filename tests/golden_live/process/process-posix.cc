// Child processes on POSIX systems: posix_spawn, pipes, a reader thread per stream.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/syscall.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <set>
#include <span>
#include <string_view>
#include <system_error>
#include <thread>

#include "process/process.h"
#include "process/stream_capture.h"
#include "system/system_error.h"

extern char** environ;

namespace golden_live {
namespace {

// Owns one file descriptor.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // close() is not retried on EINTR: on Linux the descriptor is gone anyway.
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

struct Pipe {
  Fd read_end;
  Fd write_end;
};

// O_CLOEXEC is set atomically: cases spawn from several threads at once, and
// a pipe end that leaked into another case's child would keep this case
// reading until that other child ended.
common::Expected<Pipe> make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return common::Failure{os_error("pipe2", errno)};
  return Pipe{Fd(fds[0]), Fd(fds[1])};
}

// Bigger pipes mean fewer wake-ups when a tool writes a lot; best effort.
void widen_pipe(int fd) {
#ifdef F_SETPIPE_SZ
  (void)::fcntl(fd, F_SETPIPE_SZ, 1 << 20);
#else
  (void)fd;
#endif
}

// The child's environment: ours, with the overridden names replaced.
std::vector<std::string> child_environment(const ProcessSetup& setup) {
  std::set<std::string_view> overridden;
  for (const auto& [name, value] : setup.environment_overrides) overridden.insert(name);
  std::vector<std::string> env;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const std::string_view name = text.substr(0, text.find('='));
    if (overridden.count(name) == 0) env.emplace_back(text);
  }
  for (const auto& [name, value] : setup.environment_overrides) env.push_back(name + '=' + value);
  return env;
}

// The spawn settings, each made by a call whose result is checked: a setting
// that silently failed (a lost change of directory, a lost redirection) would
// run the tool in the wrong place without a word. After the first failure
// nothing more is set up, and that failure is the start error.
class SpawnSettings {
 public:
  SpawnSettings() {
    record("posix_spawn_file_actions_init", ::posix_spawn_file_actions_init(&actions_));
    actions_ready_ = error_.empty();
    if (!actions_ready_) return;
    record("posix_spawnattr_init", ::posix_spawnattr_init(&attributes_));
    attributes_ready_ = error_.empty();
  }
  ~SpawnSettings() {
    if (actions_ready_) ::posix_spawn_file_actions_destroy(&actions_);
    if (attributes_ready_) ::posix_spawnattr_destroy(&attributes_);
  }
  SpawnSettings(const SpawnSettings&) = delete;
  SpawnSettings& operator=(const SpawnSettings&) = delete;

  void dup2(int fd, int target) {
    if (error_.empty()) {
      record("posix_spawn_file_actions_adddup2",
             ::posix_spawn_file_actions_adddup2(&actions_, fd, target));
    }
  }
  void close_from(int lowest) {
    if (error_.empty()) {
      record("posix_spawn_file_actions_addclosefrom_np",
             ::posix_spawn_file_actions_addclosefrom_np(&actions_, lowest));
    }
  }
  void chdir(const std::filesystem::path& directory) {
    if (error_.empty()) {
      record("posix_spawn_file_actions_addchdir_np",
             ::posix_spawn_file_actions_addchdir_np(&actions_, directory.c_str()));
    }
  }
  void signal_defaults(const sigset_t& defaults) {
    if (error_.empty()) {
      record("posix_spawnattr_setsigdefault",
             ::posix_spawnattr_setsigdefault(&attributes_, &defaults));
    }
  }
  void signal_mask(const sigset_t& mask) {
    if (error_.empty()) {
      record("posix_spawnattr_setsigmask", ::posix_spawnattr_setsigmask(&attributes_, &mask));
    }
  }
  void process_group(pid_t group) {
    if (error_.empty()) {
      record("posix_spawnattr_setpgroup", ::posix_spawnattr_setpgroup(&attributes_, group));
    }
  }
  void flags(short value) {
    if (error_.empty()) {
      record("posix_spawnattr_setflags", ::posix_spawnattr_setflags(&attributes_, value));
    }
  }

  /// The first call that failed, named with its error; empty when all held.
  const std::string& error() const { return error_; }
  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attributes() const { return &attributes_; }

 private:
  void record(const char* call, int result) {
    if (result != 0 && error_.empty()) error_ = os_error(call, result);
  }

  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
  bool actions_ready_ = false;
  bool attributes_ready_ = false;
  std::string error_;
};

// Reads the pipe to its end straight into `capture`, whose memory then
// becomes `sink`. Stops early
// once `stop_fd` is readable: a process that left the child's group may hold
// the stream open for ever. A read error ends the stream with what it had.
// A stream that offers a byte more than the capture's limit is cut off: the
// pipe is closed at once, so that a tool that prints without end gets a
// failed write (SIGPIPE) instead of being read for ever, and `*cut_off` is
// set. Returns whether it stopped early, before the end of the stream.
bool read_to_end(Fd& pipe, int stop_fd, StreamCapture& capture, CapturedBytes& sink,
                 bool* cut_off) {
  bool stopped_early = false;
  for (;;) {
    pollfd ready[] = {{pipe.get(), POLLIN, 0}, {stop_fd, POLLIN, 0}};
    if (::poll(ready, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (ready[1].revents != 0) {
      stopped_early = true;
      break;
    }
    std::span<char> space = capture.free_space();
    char probe;
    const bool full = space.empty();
    if (full) space = {&probe, 1};
    const ssize_t n = ::read(pipe.get(), space.data(), space.size());
    if (n > 0 && full) {
      *cut_off = true;
      pipe.reset();
      break;
    }
    if (n > 0) {
      capture.commit(static_cast<std::size_t>(n));
    } else if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
      continue;
    } else {
      break;
    }
  }
  sink = capture.take();
  return stopped_early;
}

// Counts the readers that have finished, for a wait bounded in time.
class ReadersDone {
 public:
  void arrive() {
    std::lock_guard lock(mutex_);
    ++count_;
    changed_.notify_all();
  }
  bool wait_until(std::chrono::steady_clock::time_point deadline, int readers) {
    std::unique_lock lock(mutex_);
    return changed_.wait_until(lock, deadline, [&] { return count_ == readers; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int count_ = 0;
};

// A descriptor that becomes readable once the child has exited (Linux 5.3
// and later; close-on-exec), or none: a wait with a deadline then needs no
// polling, which would add up to the polling interval to every run.
Fd open_exit_notice(pid_t pid) {
#if defined(__linux__) && defined(SYS_pidfd_open)
  return Fd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
#else
  (void)pid;
  return Fd();
#endif
}

// Waits for `exit_notice` to become readable until `deadline`; false when
// the deadline came first or the descriptor cannot be waited on.
bool exit_noticed_before(const Fd& exit_notice, std::chrono::steady_clock::time_point deadline) {
  if (!exit_notice) return false;
  for (;;) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd ready{exit_notice.get(), POLLIN, 0};
    const int n =
        ::poll(&ready, 1, static_cast<int>(std::min<std::int64_t>(left.count(), INT_MAX)));
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) return false;
  }
}

// Waits until the child has exited, without reaping it: while it is not
// reaped its pid, which is also its group's id, cannot be reused, so the
// group can be killed after it exited without reaching a stranger. When
// `limited`, kills the group once the deadline has passed: the wait is on
// `exit_notice` where there is one, else it polls. Returns 0, or the errno
// of a failed wait.
int wait_for_exit(pid_t pid, const Fd& exit_notice, bool limited,
                  std::chrono::steady_clock::time_point deadline, bool* timed_out) {
  using namespace std::chrono_literals;
  // Once it has been noticed, or the deadline has passed, the first round
  // below ends the wait or kills the group.
  if (limited) (void)exit_noticed_before(exit_notice, deadline);
  auto pause = 1ms;
  for (;;) {
    siginfo_t info{};
    const int options = WEXITED | WNOWAIT | (limited ? WNOHANG : 0);
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, options) != 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (info.si_pid == pid) return 0;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      ::kill(-pid, SIGKILL);
      *timed_out = true;
      limited = false;  // now wait for the kill to land
      continue;
    }
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, std::chrono::milliseconds(20));
  }
}

// Reaps the child; returns its wait status, or the failed call.
common::Expected<int> reap(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return common::Failure{os_error("waitpid", errno)};
  }
  return status;
}

}  // namespace

common::Expected<ToolRun> run_process(const ProcessSetup& setup) {
  auto stdin_pipe = make_pipe();
  if (!stdin_pipe) return common::Failure{stdin_pipe.error()};
  auto stdout_pipe = make_pipe();
  if (!stdout_pipe) return common::Failure{stdout_pipe.error()};
  auto stderr_pipe = make_pipe();
  if (!stderr_pipe) return common::Failure{stderr_pipe.error()};
  // Written to when the readers are to stop before the end of their streams.
  auto readers_stop = make_pipe();
  if (!readers_stop) return common::Failure{readers_stop.error()};
  widen_pipe(stdout_pipe->write_end.get());
  widen_pipe(stderr_pipe->write_end.get());

  const std::string program_note = " (program: " + setup.program + ")";
  SpawnSettings settings;
  settings.dup2(stdin_pipe->read_end.get(), STDIN_FILENO);
  settings.dup2(stdout_pipe->write_end.get(), STDOUT_FILENO);
  settings.dup2(stderr_pipe->write_end.get(), STDERR_FILENO);
  // The tool gets the three standard streams and nothing else, whatever this
  // process has open without close-on-exec (or opens on another thread).
  settings.close_from(STDERR_FILENO + 1);
  if (setup.working_directory) settings.chdir(*setup.working_directory);

  // The child starts with default dispositions and an empty mask, whatever
  // this program (or a test framework around it) has set up.
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  settings.signal_defaults(all);
  settings.signal_mask(none);
  // Its own process group, so that whatever it starts can be ended with it:
  // after it exits, at a time limit, on a stop. A tool's `kill 0` then
  // reaches its own group only, never this program.
  settings.process_group(0);
  const short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP;
  settings.flags(flags);
  if (!settings.error().empty()) return common::Failure{settings.error() + program_note};

  // posix_spawn changes directory before it executes, so a relative program
  // path would be looked up in the child's directory; it names a file
  // relative to ours, as it does on Windows.
  std::string program = setup.program;
  if (setup.working_directory && !program.empty() && program.front() != '/') {
    std::error_code ignored;
    const auto absolute = std::filesystem::absolute(program, ignored);
    if (!ignored) program = absolute.string();
  }

  std::vector<std::string> argv_storage;
  argv_storage.reserve(setup.arguments.size() + 1);
  argv_storage.push_back(setup.program);
  argv_storage.insert(argv_storage.end(), setup.arguments.begin(), setup.arguments.end());
  std::vector<char*> argv;
  argv.reserve(argv_storage.size() + 1);
  for (std::string& a : argv_storage) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_storage = child_environment(setup);
  std::vector<char*> envp;
  envp.reserve(env_storage.size() + 1);
  for (std::string& e : env_storage) envp.push_back(e.data());
  envp.push_back(nullptr);

  // A run that is already being stopped starts nothing.
  if (setup.stop.stop_requested()) {
    ToolRun stopped;
    stopped.stopped = true;
    return stopped;
  }

  pid_t pid = -1;
  const int spawn_error = ::posix_spawn(&pid, program.c_str(), settings.actions(),
                                        settings.attributes(), argv.data(), envp.data());
  // Our copies of the child's ends go at once: stdout and stderr reach end of
  // file only when every writer has closed them.
  stdin_pipe->read_end.reset();
  stdout_pipe->write_end.reset();
  stderr_pipe->write_end.reset();
  if (spawn_error != 0) {
    return common::Failure{os_error("posix_spawn", spawn_error) + program_note};
  }
  const Fd exit_notice = open_exit_notice(pid);

  // Each stream is read to its end on a thread of its own while this one
  // waits for the child: a tool that fills one pipe never waits for us to
  // finish with the other, and large outputs are read on both cores.
  ToolRun result;
  // GCC 12 misjudges an optional time point here, so it is a flag and a value.
  const bool limited = setup.time_limit.has_value();
  const auto deadline =
      std::chrono::steady_clock::now() + setup.time_limit.value_or(std::chrono::milliseconds(0));
  const auto stop_readers = [&] {
    const char byte = 0;
    while (::write(readers_stop->write_end.get(), &byte, 1) < 0 && errno == EINTR) {
    }
  };
  StreamCapture stdout_capture(setup.output_limit), stderr_capture(setup.output_limit);
  ReadersDone readers_done;
  bool stdout_cut = false, stderr_cut = false;
  std::atomic<bool> stopped{false};
  int wait_error = 0;
  {
    std::jthread stdout_reader([&] {
      stdout_cut = read_to_end(stdout_pipe->read_end, readers_stop->read_end.get(), stdout_capture,
                               result.stdout_bytes, &result.stdout_cut_off);
      readers_done.arrive();
    });
    std::jthread stderr_reader([&] {
      stderr_cut = read_to_end(stderr_pipe->read_end, readers_stop->read_end.get(), stderr_capture,
                               result.stderr_bytes, &result.stderr_cut_off);
      readers_done.arrive();
    });

    // Nothing is ever written to the child's input: closing our end as the
    // wait begins lets a child that reads see end of input at once.
    stdin_pipe->write_end.reset();

    // Runs on the thread that requests the stop, and is gone before the
    // child is reaped below: until then the group's id is the child's own.
    const std::stop_callback on_stop(setup.stop, [&] {
      stopped = true;
      ::kill(-pid, SIGKILL);
      stop_readers();
    });

    wait_error = wait_for_exit(pid, exit_notice, limited, deadline, &result.timed_out);
    // Whatever the child left in its group goes with it; if the wait failed,
    // the child too, so that the readers can end.
    ::kill(-pid, SIGKILL);
    if (wait_error == 0 && !stopped) {
      // With the group gone the streams end at once, unless a process that
      // left the group holds them: it gets a grace period, no more.
      (void)readers_done.wait_until(std::chrono::steady_clock::now() + kHeldStreamGrace, 2);
    }
    stop_readers();
    // Leaving this scope removes the stop callback, then joins the readers.
  }
  result.stopped = stopped;
  if (wait_error == 0 && !result.stopped) {
    result.stdout_held_open = stdout_cut;
    result.stderr_held_open = stderr_cut;
  }
  const common::Expected<int> status = reap(pid);
  if (wait_error != 0) return common::Failure{os_error("waitid", wait_error)};
  if (!status) return common::Failure{status.error()};
  if (WIFEXITED(*status)) result.exit_code = WEXITSTATUS(*status);
  if (WIFSIGNALED(*status)) result.signal = WTERMSIG(*status);
  return result;
}

}  // namespace golden_live
