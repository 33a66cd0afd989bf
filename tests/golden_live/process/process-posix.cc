// Child processes on POSIX systems: posix_spawn, pipes, and one poll for
// both streams and the exit (a second thread only for a large output).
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
#include <chrono>
#include <climits>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>
#include <thread>
#include <tuple>
#include <utility>

#include "process/process.h"
#include "process/stream_capture.h"
#include "seal/sealed_child.h"
#include "system/system_error.h"
#include "system/unique_fd.h"

extern char** environ;

namespace golden_live {
namespace {

using Fd = UniqueFd;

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

// The child's environment: ours, with the overridden names replaced. Our
// entries are passed as they stand, not copied: nothing changes this
// process's environment while it runs.
class ChildEnvironment {
 public:
  explicit ChildEnvironment(const ProcessSetup& setup) {
    const auto& overrides = setup.environment_overrides;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
      const std::string_view text(*entry);
      const std::string_view name = text.substr(0, text.find('='));
      if (std::none_of(overrides.begin(), overrides.end(),
                       [&](const auto& o) { return o.first == name; })) {
        pointers_.push_back(*entry);
      }
    }
    added_.reserve(overrides.size());
    for (const auto& [name, value] : overrides) {
      added_.push_back(name + '=' + value);
      pointers_.push_back(added_.back().data());
    }
    pointers_.push_back(nullptr);
  }
  ChildEnvironment(const ChildEnvironment&) = delete;
  ChildEnvironment& operator=(const ChildEnvironment&) = delete;

  char* const* envp() const { return pointers_.data(); }

 private:
  std::vector<std::string> added_;  // reserved: the pointers stay valid
  std::vector<char*> pointers_;
};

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

// One output stream of the child, read as data arrives straight into the
// memory that the result then holds.
class OutputStream {
 public:
  OutputStream(Fd pipe, std::optional<std::size_t> limit, const LiveOutput& live, int index)
      : pipe_(std::move(pipe)), capture_(limit), live_(live), index_(index) {}

  /// Our end, or -1 once the stream has ended or was cut off.
  int fd() const { return pipe_.get(); }
  bool open() const { return static_cast<bool>(pipe_); }
  bool cut_off() const { return cut_off_; }
  std::size_t size() const { return capture_.size(); }

  // Reads what the pipe holds. At its end, or on a read error, the stream
  // ends with what it had. A stream that offers a byte more than the
  // capture's limit is cut off: the pipe is closed at once, so that a tool
  // that prints without end gets a failed write (SIGPIPE) instead of being
  // read for ever.
  void read_available() {
    std::span<char> space = capture_.free_space();
    char probe;
    const bool full = space.empty();
    if (full) space = {&probe, 1};
    const ssize_t n = ::read(pipe_.get(), space.data(), space.size());
    if (n > 0 && full) {
      cut_off_ = true;
      end();
    } else if (n > 0) {
      capture_.commit(static_cast<std::size_t>(n));
      if (live_) live_(index_, std::string_view(space.data(), static_cast<std::size_t>(n)));
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      end();
    }
  }

  /// What was read; reading ends here.
  CapturedBytes take_bytes() {
    end();
    return capture_.take();
  }

 private:
  // The stream ends here: the pipe goes, and a live reader hears of it once.
  void end() {
    pipe_.reset();
    if (live_ && !live_ended_) live_(index_, {});
    live_ended_ = true;
  }

  Fd pipe_;
  StreamCapture capture_;
  const LiveOutput& live_;
  int index_;
  bool live_ended_ = false;
  bool cut_off_ = false;
};

// A descriptor that becomes readable once the child has exited (Linux 5.3
// and later; close-on-exec), or none: the child's exit is then looked for
// with waitid between polls of its streams.
Fd open_exit_notice(pid_t pid) {
#if defined(__linux__) && defined(SYS_pidfd_open)
  return Fd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
#else
  (void)pid;
  return Fd();
#endif
}

// Whether the child has exited, without reaping it.
common::Expected<bool> has_exited(pid_t pid) {
  for (;;) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT | WNOHANG) == 0) {
      return info.si_pid == pid;
    }
    if (errno != EINTR) return common::Failure{os_error("waitid", errno)};
  }
}

// What the watch over one child is given and keeps.
struct Watch {
  pid_t pid;
  const Fd& exit_notice;  ///< may hold none
  int stop_fd;            ///< readable once the run is to stop
  bool limited;
  std::chrono::steady_clock::time_point deadline;  ///< when `limited`
  bool timed_out = false;
  /// Set on a time limit or a stop: SIGTERM went to the group, SIGKILL
  /// follows at `kill_at` unless the child has exited first.
  bool terminating = false;
  std::chrono::steady_clock::time_point kill_at{};
};

// Writes a byte into a pipe, so that its read end becomes readable.
void signal_pipe(const Fd& write_end) {
  const char byte = 0;
  while (::write(write_end.get(), &byte, 1) < 0 && errno == EINTR) {
  }
}

// A stream that has brought more than this while the other one is still
// open is read on a thread of its own from then on: two large outputs are
// then read, and the memory that holds them first written, on two cores.
// Smaller ones, the usual case, start no thread.
constexpr std::size_t kOwnThreadAfter = std::size_t{1} << 20;

// Reads one stream on a thread of its own until its end, a stop of the run
// (`stop_fd`) or `finish()`. `done_fd()` becomes readable once it no longer
// reads; the stream is the caller's again after `finish()`.
class StreamThread {
 public:
  // None when the thread or the pipes it needs cannot be made: the stream is
  // then read where it was.
  static std::unique_ptr<StreamThread> start(OutputStream& stream, int stop_fd) {
    auto quit = make_pipe();
    auto done = make_pipe();
    if (!quit || !done) return nullptr;
    try {
      return std::unique_ptr<StreamThread>(
          new StreamThread(stream, stop_fd, std::move(*quit), std::move(*done)));
    } catch (const std::system_error&) {
      return nullptr;
    }
  }
  StreamThread(const StreamThread&) = delete;
  StreamThread& operator=(const StreamThread&) = delete;
  ~StreamThread() { stop_and_join(); }

  int done_fd() const { return done_.read_end.get(); }

  // Stops the reading and waits for it; rethrows what it failed with (no
  // memory left for the output).
  void finish() {
    stop_and_join();
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
  }

 private:
  StreamThread(OutputStream& stream, int stop_fd, Pipe quit, Pipe done)
      : quit_(std::move(quit)), done_(std::move(done)), thread_([this, &stream, stop_fd] {
          try {
            read(stream, stop_fd);
          } catch (...) {
            failure_ = std::current_exception();
          }
          signal_pipe(done_.write_end);
        }) {}

  void read(OutputStream& stream, int stop_fd) const {
    while (stream.open()) {
      pollfd ready[] = {
          {stream.fd(), POLLIN, 0}, {stop_fd, POLLIN, 0}, {quit_.read_end.get(), POLLIN, 0}};
      if (::poll(ready, 3, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (ready[1].revents != 0 || ready[2].revents != 0) return;
      stream.read_available();
    }
  }

  void stop_and_join() {
    if (!thread_.joinable()) return;
    signal_pipe(quit_.write_end);
    thread_.join();
  }

  std::exception_ptr failure_;
  Pipe quit_;
  Pipe done_;
  std::thread thread_;  // last: it starts once the rest is ready
};

// Reads both streams as data arrives and waits for the child's exit, with
// one poll on this thread: a tool that fills one pipe never waits for us to
// finish with the other, and a run with small outputs starts no thread.
// Ends when the child has exited and both streams have ended; when
// `stop_fd` becomes readable; or `kHeldStreamGrace` after the exit, when a
// process that left the child's group still holds a stream (it stays open
// in `streams`).
//
// The child is not reaped: while it is not, its pid, which is also its
// group's id, cannot be reused, so the group can be killed after it exited
// without reaching a stranger. Returns the failed call, if one did.
common::Expected<common::Done> watch_child(Watch& watch, OutputStream (&streams)[2]) {
  using Clock = std::chrono::steady_clock;
  using std::chrono::milliseconds;
  const auto millis_until = [](Clock::time_point when) {
    const auto left = std::chrono::ceil<milliseconds>(when - Clock::now()).count();
    return static_cast<int>(std::clamp<std::int64_t>(left, 0, INT_MAX));
  };
  // At most one stream is handed to a thread of its own; this thread reads
  // the other. Until the helper has finished it alone touches its stream.
  std::unique_ptr<StreamThread> helper;
  int helper_stream = -1;
  bool helper_done = false;
  const auto still_reading = [&](int i) {
    return i == helper_stream ? !helper_done : streams[i].open();
  };
  // What to poll for stream `i`: its pipe, or its helper's notice.
  const auto stream_fd = [&](int i) {
    if (i != helper_stream) return streams[i].fd();
    return helper_done ? -1 : helper->done_fd();
  };
  bool exited = false;
  Clock::time_point grace_end;
  // Between looks at a child without an exit notice.
  milliseconds pause{1};
  // Asks the group to end, and sets when it is made to.
  const auto terminate = [&] {
    ::kill(-watch.pid, SIGTERM);
    watch.terminating = true;
    watch.kill_at = Clock::now() + kTerminateGrace;
  };
  bool stopping = false;
  const auto watch_until_done = [&]() -> common::Expected<common::Done> {
    for (;;) {
      if (exited && !still_reading(0) && !still_reading(1)) return common::Done{};
      // A stopped run's output is not judged: it ends with the child.
      if (exited && stopping) return common::Done{};
      int timeout = -1;
      if (exited) {
        timeout = millis_until(grace_end);
      } else {
        if (watch.limited && !watch.timed_out) timeout = millis_until(watch.deadline);
        if (watch.terminating) timeout = millis_until(watch.kill_at);
        if (!watch.exit_notice) {
          const int look = static_cast<int>(pause.count());
          timeout = timeout < 0 ? look : std::min(timeout, look);
          pause = std::min(pause * 2, milliseconds(20));
        }
      }
      // A negative descriptor is skipped by poll: an ended stream, an exit
      // already noticed, or no notice to wait on.
      pollfd watched[] = {{stopping ? -1 : stream_fd(0), POLLIN, 0},
                          {stopping ? -1 : stream_fd(1), POLLIN, 0},
                          {exited ? -1 : watch.exit_notice.get(), POLLIN, 0},
                          {stopping ? -1 : watch.stop_fd, POLLIN, 0}};
      if (::poll(watched, 4, timeout) < 0) {
        if (errno == EINTR) continue;
        return common::Failure{os_error("poll", errno)};
      }
      if (watched[3].revents != 0) {
        // The stop's own SIGTERM is out (see run_process); the child gets
        // the grace to end, its streams are no longer read.
        stopping = true;
        if (!watch.terminating) {
          watch.terminating = true;
          watch.kill_at = Clock::now() + kTerminateGrace;
        }
      }
      for (int i = 0; i < 2; ++i) {
        if (watched[i].revents == 0) continue;
        if (i == helper_stream) {
          helper_done = true;
          // At once, not when the run ends: a helper that ran out of memory
          // left its pipe unread, and the tool blocked on it would wait for
          // the time limit.
          helper->finish();
          continue;
        }
        streams[i].read_available();
        if (!helper && streams[i].size() > kOwnThreadAfter && streams[1 - i].open()) {
          helper = StreamThread::start(streams[i], watch.stop_fd);
          if (helper) helper_stream = i;
        }
      }
      if (exited) {
        if (Clock::now() >= grace_end) return common::Done{};
        continue;
      }
      bool exit_seen = watched[2].revents != 0;
      if (!watch.exit_notice) {
        const common::Expected<bool> looked = has_exited(watch.pid);
        if (!looked) return common::Failure{looked.error()};
        exit_seen = *looked;
      }
      if (exit_seen) {
        exited = true;
        // Whatever the child left in its group goes with it. The streams
        // then end at once, unless a process that left the group holds
        // them: it gets a grace period, no more.
        ::kill(-watch.pid, SIGKILL);
        grace_end = Clock::now() + kHeldStreamGrace;
      } else if (watch.terminating && Clock::now() >= watch.kill_at) {
        ::kill(-watch.pid, SIGKILL);  // and wait for the kill to land
        watch.kill_at = Clock::time_point::max();
      } else if (watch.limited && !watch.timed_out && Clock::now() >= watch.deadline) {
        watch.timed_out = true;
        terminate();
      }
    }
  };
  common::Expected<common::Done> result = watch_until_done();
  if (helper) helper->finish();
  return result;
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
  // Written to when the run is to stop before the child and its streams end.
  auto run_stop = make_pipe();
  if (!run_stop) return common::Failure{run_stop.error()};
  widen_pipe(stdout_pipe->write_end.get());
  widen_pipe(stderr_pipe->write_end.get());

  const std::string program_note = " (program: " + setup.program + ")";
  // A child that shares the terminal keeps this program's own streams; the
  // pipes then bring nothing, and end at once.
  const int child_stdio[3] = {setup.shares_terminal ? STDIN_FILENO : stdin_pipe->read_end.get(),
                              setup.shares_terminal ? STDOUT_FILENO : stdout_pipe->write_end.get(),
                              setup.shares_terminal ? STDERR_FILENO : stderr_pipe->write_end.get()};
  SpawnSettings settings;
  for (int target = 0; target < 3; ++target) {
    if (child_stdio[target] != target) settings.dup2(child_stdio[target], target);
  }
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
  // A session of its own, and so its own process group, so that whatever
  // it starts can be ended with it: after it exits, at a time limit, on a
  // stop. A tool's `kill 0` then reaches its own group only, never this
  // program; and it has no controlling terminal, so no /dev/tty through
  // which to type into the caller's shell or draw over the report.
#ifdef POSIX_SPAWN_SETSID
  const short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSID;
#else
  settings.process_group(0);
  const short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP;
#endif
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
  const ChildEnvironment environment(setup);

  // A run that is already being stopped starts nothing.
  if (setup.stop.stop_requested()) {
    ToolRun stopped;
    stopped.end = RunEnd::stopped;
    return stopped;
  }

  pid_t pid = -1;
  std::optional<SealedChild> sealed;
  std::string spawn_error;
  if (setup.seal) {
    const SealedStart start{program.c_str(),
                            argv.data(),
                            environment.envp(),
                            {child_stdio[0], child_stdio[1], child_stdio[2]},
                            setup.working_directory ? setup.working_directory->c_str() : nullptr};
    common::Expected<SealedChild> child = SealedChild::start(*setup.seal, start);
    if (child) {
      pid = child->pid();
      sealed.emplace(std::move(*child));
    } else {
      spawn_error = child.error();
    }
  } else if (const int error =
                 ::posix_spawn(&pid, program.c_str(), settings.actions(), settings.attributes(),
                               argv.data(), environment.envp());
             error != 0) {
    spawn_error = os_error("posix_spawn", error);
  }
  // Our copies of the child's ends go at once: stdout and stderr reach end of
  // file only when every writer has closed them.
  stdin_pipe->read_end.reset();
  stdout_pipe->write_end.reset();
  stderr_pipe->write_end.reset();
  if (!spawn_error.empty()) return common::Failure{spawn_error + program_note};
  const Fd exit_notice = open_exit_notice(pid);

  OutputStream streams[] = {
      {std::move(stdout_pipe->read_end), setup.output_limit, setup.live_output, 0},
      {std::move(stderr_pipe->read_end), setup.output_limit, setup.live_output, 1}};
  // GCC 12 misjudges an optional time point here, so it is a flag and a value.
  Watch watch{
      pid, exit_notice, run_stop->read_end.get(), setup.time_limit.has_value(),
      std::chrono::steady_clock::now() + setup.time_limit.value_or(std::chrono::milliseconds(0))};
  std::atomic<bool> stopped{false};
  common::Expected<common::Done> watched = common::Done{};
  bool out_of_memory = false;
  std::exception_ptr failure;
  {
    // Runs on the thread that requests the stop, and is gone before the
    // child is reaped below: until then the group's id is the child's own.
    const std::stop_callback on_stop(setup.stop, [&] {
      stopped = true;
      ::kill(-pid, SIGTERM);
      signal_pipe(run_stop->write_end);
    });

    // Nothing is ever written to the child's input: closing our end as the
    // wait begins lets a child that reads see end of input at once.
    stdin_pipe->write_end.reset();

    try {
      watched = watch_child(watch, streams);
    } catch (const std::bad_alloc&) {
      // No memory left for the output: the child and what it started are
      // killed below and the child is reaped, and the run fails saying so.
      out_of_memory = true;
    } catch (...) {
      failure = std::current_exception();
    }
    // On a stop or a failed watch the child may still run; it goes too.
    ::kill(-pid, SIGKILL);
  }
  ToolRun result;
  // A stream still open once the child was seen to exit is held open by
  // another process; after a stop it is only one the suite quit reading.
  const auto end_of = [&](const OutputStream& stream) {
    if (stream.cut_off()) return StreamEnd::cut_off;
    if (watched && !stopped && stream.open()) return StreamEnd::held_open;
    return StreamEnd::complete;
  };
  result.stdout_end = end_of(streams[0]);
  result.stderr_end = end_of(streams[1]);
  result.stdout_bytes = streams[0].take_bytes();
  result.stderr_bytes = streams[1].take_bytes();
  common::Expected<int> status = reap(pid);
  if (sealed) {
    // The child was the first process of the run's PID namespace: by the
    // time it ended, all the tool left running, however it detached, had
    // gone, and it told how the tool ended and how many there were.
    if (status) {
      const SealedEnding ending = sealed->ending(*status);
      status = ending.status;
      result.leftovers_killed = ending.leftovers;
    }
    std::tie(result.written_outside, result.more_written_outside) = sealed->written_outside();
  }
  if (failure) std::rethrow_exception(failure);
  if (out_of_memory) return common::Failure{no_memory_for_output(result)};
  if (!watched) return common::Failure{watched.error()};
  if (!status) return common::Failure{status.error()};
  if (WIFEXITED(*status)) result.exit_code = WEXITSTATUS(*status);
  if (WIFSIGNALED(*status)) result.signal = WTERMSIG(*status);
  result.end = stopped                ? RunEnd::stopped
               : watch.timed_out      ? RunEnd::timed_out
               : WIFSIGNALED(*status) ? RunEnd::signalled
                                      : RunEnd::exited;
  return result;
}

}  // namespace golden_live
