// Child processes on Windows: CreateProcessW, anonymous pipes, one reader
// thread per output stream, and a job object that holds everything the
// child starts.

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <span>
#include <stop_token>
#include <string_view>
#include <system_error>
#include <thread>

#include "process/process.h"
#include "process/stream_capture.h"
#include "system/system_error.h"
#include "system/unique_handle-win32.h"
#include "text/wide_text-win32.h"
#include "text/windows_quoting.h"

namespace golden_live {
namespace {

// Strict, so that ill-formed UTF-8 is refused rather than passed on mangled.
common::Expected<std::wstring> to_wide(std::string_view text) {
  std::optional<std::wstring> converted = utf8_to_wide(text);
  if (!converted) {
    return common::Failure{os_error("MultiByteToWideChar", ERROR_NO_UNICODE_TRANSLATION)};
  }
  return std::move(*converted);
}

struct Pipe {
  UniqueHandle read_end;
  UniqueHandle write_end;
};

enum class ChildEnd { read, write };

// Both ends are made uninheritable, then only the child's end is marked
// inheritable. Cases spawn from several threads at once; the handle list
// given to CreateProcessW (below) is what keeps this inheritable end out of
// another case's child, whose pipe would otherwise stay open until that other
// child ended.
common::Expected<Pipe> make_pipe(ChildEnd child_end) {
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  // Bigger pipes mean fewer wake-ups when a tool writes a lot; the size is a
  // hint only.
  if (!::CreatePipe(&read_end, &write_end, nullptr, 1 << 20)) {
    return common::Failure{os_error("CreatePipe", ::GetLastError())};
  }
  Pipe pipe{UniqueHandle(read_end), UniqueHandle(write_end)};
  const HANDLE child = child_end == ChildEnd::read ? read_end : write_end;
  if (!::SetHandleInformation(child, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) {
    return common::Failure{os_error("SetHandleInformation", ::GetLastError())};
  }
  return pipe;
}

// Windows compares environment names without regard to case, ordinally, and
// keeps the block sorted that way.
bool same_name(std::wstring_view a, std::wstring_view b) {
  return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}
bool name_less(std::wstring_view a, std::wstring_view b) {
  return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), TRUE) == CSTR_LESS_THAN;
}

// The name of "NAME=value". The hidden per-drive entries ("=C:=C:\dir")
// begin with '=', so the separator is looked for after the first character.
std::wstring_view entry_name(std::wstring_view entry) {
  return entry.substr(0, entry.find(L'=', 1));
}

struct EnvironmentStrings {
  void operator()(wchar_t* block) const { ::FreeEnvironmentStringsW(block); }
};

// The child's environment block: ours, with the overridden names replaced
// whatever their case, sorted, each entry ended by a NUL and the block by
// another.
common::Expected<std::wstring> child_environment(const ProcessSetup& setup) {
  std::vector<std::wstring> overrides;
  for (const auto& [name, value] : setup.environment_overrides) {
    const std::string where = " (environment variable: " + name + ")";
    const auto wide_name = to_wide(name);
    if (!wide_name) return common::Failure{wide_name.error() + where};
    const auto wide_value = to_wide(value);
    if (!wide_value) return common::Failure{wide_value.error() + where};
    // Such a name or value cannot be written into the block without
    // changing what the child reads.
    if (wide_name->empty() || wide_name->find(L'=', 1) != std::wstring::npos ||
        wide_name->find(L'\0') != std::wstring::npos ||
        wide_value->find(L'\0') != std::wstring::npos) {
      return common::Failure{os_error("CreateProcessW", ERROR_INVALID_PARAMETER) + where};
    }
    overrides.push_back(*wide_name + L'=' + *wide_value);
  }

  std::unique_ptr<wchar_t, EnvironmentStrings> ours(::GetEnvironmentStringsW());
  if (!ours) return common::Failure{os_error("GetEnvironmentStringsW", ::GetLastError())};
  std::vector<std::wstring> entries;
  for (const wchar_t* entry = ours.get(); *entry != L'\0';) {
    const std::wstring_view text(entry);
    const bool overridden = std::any_of(overrides.begin(), overrides.end(), [&](const auto& o) {
      return same_name(entry_name(o), entry_name(text));
    });
    if (!overridden) entries.emplace_back(text);
    entry += text.size() + 1;
  }
  entries.insert(entries.end(), overrides.begin(), overrides.end());
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    return name_less(entry_name(a), entry_name(b));
  });

  std::wstring block;
  for (const std::wstring& entry : entries) {
    block += entry;
    block += L'\0';
  }
  if (entries.empty()) block += L'\0';  // an empty block still needs two NULs
  block += L'\0';
  return block;
}

// The attribute list that restricts which handles the child inherits.
class InheritedHandles {
 public:
  InheritedHandles() = default;
  InheritedHandles(const InheritedHandles&) = delete;
  InheritedHandles& operator=(const InheritedHandles&) = delete;
  ~InheritedHandles() {
    if (initialised_) ::DeleteProcThreadAttributeList(list());
  }

  // `handles` must outlive the CreateProcessW call: the list points into it.
  common::Expected<common::Done> init(HANDLE* handles, std::size_t count) {
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_ = std::make_unique<unsigned char[]>(size);
    if (!::InitializeProcThreadAttributeList(list(), 1, 0, &size)) {
      return common::Failure{os_error("InitializeProcThreadAttributeList", ::GetLastError())};
    }
    initialised_ = true;
    if (!::UpdateProcThreadAttribute(list(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles,
                                     count * sizeof(HANDLE), nullptr, nullptr)) {
      return common::Failure{os_error("UpdateProcThreadAttribute", ::GetLastError())};
    }
    return common::Done{};
  }
  LPPROC_THREAD_ATTRIBUTE_LIST list() {
    return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.get());
  }

 private:
  std::unique_ptr<unsigned char[]> storage_;
  bool initialised_ = false;
};

// A job that kills every process in it once its last handle closes, so that
// whatever the child started ends with it, and an early return leaves
// nothing behind.
common::Expected<UniqueHandle> make_kill_on_close_job() {
  UniqueHandle job(::CreateJobObjectW(nullptr, nullptr));
  if (!job) return common::Failure{os_error("CreateJobObjectW", ::GetLastError())};
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!::SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits,
                                 sizeof(limits))) {
    return common::Failure{os_error("SetInformationJobObject", ::GetLastError())};
  }
  return job;
}

// How many processes the job holds that have not ended; none when the
// system cannot say.
unsigned active_processes(HANDLE job) {
  JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
  if (!::QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &accounting,
                                   sizeof(accounting), nullptr)) {
    return 0;
  }
  return accounting.ActiveProcesses;
}

// Reads one stream to its end into `sink`, on a thread of its own. It owns
// the read end, so the end closes when reading stops for any reason: a
// child that keeps writing then gets a broken pipe instead of blocking on a
// full one. A read error leaves the stream with what it had. `stop` cuts
// reading short: a process that holds the stream open may never close it.
// Past `limit` bytes one more byte cuts the stream off: reading stops there
// and the end closes (`cut_off`).
class StreamReader {
 public:
  StreamReader(UniqueHandle pipe, CapturedBytes& sink, std::optional<std::size_t> limit,
               const LiveOutput& live, int index)
      : pipe_(std::move(pipe)),
        sink_(sink),
        capture_(limit),
        live_(live),
        index_(index),
        thread_([this] { read(); }) {}
  StreamReader(const StreamReader&) = delete;
  StreamReader& operator=(const StreamReader&) = delete;
  ~StreamReader() { stop(); }

  /// Whether the stream ended (or failed) by `deadline`.
  bool wait_until(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    return ended_.wait_until(lock, deadline, [&] { return done_; });
  }

  /// Ends reading where it stands and joins the thread; true when that cut
  /// the stream short.
  bool stop() {
    stopping_ = true;
    // A read that starts just after a cancel is not cancelled: cancel until
    // the reader has seen `stopping_` or its read has returned.
    while (!wait_until(std::chrono::steady_clock::now() + std::chrono::milliseconds(10))) {
      const DWORD id = thread_id_.load();
      if (id == 0) continue;
      UniqueHandle thread(::OpenThread(THREAD_TERMINATE, FALSE, id));
      if (thread) ::CancelSynchronousIo(thread.get());
    }
    if (thread_.joinable()) thread_.join();
    return cut_;
  }

  /// After `stop`: the stream offered more than the limit.
  bool cut_off() const { return cut_off_; }
  /// The memory to hold the stream could not grow; reading ended there.
  bool out_of_memory() const { return out_of_memory_; }

 private:
  void read() noexcept {
    thread_id_ = ::GetCurrentThreadId();
    try {
      while (!stopping_) {
        std::span<char> space = capture_.free_space();
        char probe;
        const bool full = space.empty();
        if (full) space = {&probe, 1};
        DWORD n = 0;
        const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(space.size(), 1 << 20));
        const BOOL ok = ::ReadFile(pipe_.get(), space.data(), wanted, &n, nullptr);
        if (full) {
          cut_off_ = ok && n > 0;
          if (!ok) cut_ = ::GetLastError() == ERROR_OPERATION_ABORTED;
          break;
        }
        capture_.commit(n);
        if (live_ && n > 0) live_(index_, std::string_view(space.data(), n));
        // ERROR_BROKEN_PIPE is the normal end: every writer has closed its
        // end. ERROR_OPERATION_ABORTED is a cancel from `stop`.
        if (!ok) {
          cut_ = ::GetLastError() == ERROR_OPERATION_ABORTED;
          break;
        }
      }
      if (stopping_) cut_ = true;
    } catch (...) {
      // Out of memory: stop here; the stream keeps what fitted, and the run
      // ends at once, failing.
      out_of_memory_ = true;
    }
    pipe_.reset();
    try {
      if (live_) live_(index_, {});
      sink_ = capture_.take();
    } catch (...) {
      // Not even the result's owner fitted: the stream stays empty.
    }
    std::lock_guard lock(mutex_);
    done_ = true;
    ended_.notify_all();
  }

  UniqueHandle pipe_;
  CapturedBytes& sink_;
  StreamCapture capture_;
  const LiveOutput& live_;
  int index_;
  std::atomic<bool> stopping_{false};
  std::atomic<DWORD> thread_id_{0};
  std::atomic<bool> out_of_memory_{false};
  bool cut_ = false;      // written by the reader before `done_`, read after it
  bool cut_off_ = false;  // the same
  std::mutex mutex_;
  std::condition_variable ended_;
  bool done_ = false;
  std::thread thread_;  // last: it starts once everything it uses exists
};

// Milliseconds from now until `deadline`, as a wait timeout (never INFINITE).
DWORD wait_ms_until(std::chrono::steady_clock::time_point deadline) {
  const auto left =
      std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return static_cast<DWORD>(std::clamp<std::int64_t>(left.count(), 0, INFINITE - 1));
}

}  // namespace

common::Expected<ToolRun> run_process(const ProcessSetup& setup) {
  const std::string program_note = " (program: " + setup.program + ")";
  // An empty lpApplicationName is not documented to fail cleanly, so it is
  // refused here with the error a missing file gets.
  if (setup.program.empty()) {
    return common::Failure{os_error("CreateProcessW", ERROR_FILE_NOT_FOUND) + program_note};
  }
  const auto program = to_wide(setup.program);
  if (!program) return common::Failure{program.error() + program_note};
  // CreateProcessW may write into the command line, so it gets its own copy.
  auto wide_line = to_wide(windows_command_line(setup.program, setup.arguments));
  if (!wide_line) return common::Failure{wide_line.error() + program_note};
  std::wstring line = std::move(wide_line).value();
  auto environment = child_environment(setup);
  if (!environment) return common::Failure{environment.error() + program_note};
  const std::wstring working_directory =
      setup.working_directory ? setup.working_directory->wstring() : std::wstring();

  auto stdin_pipe = make_pipe(ChildEnd::read);
  if (!stdin_pipe) return common::Failure{stdin_pipe.error()};
  auto stdout_pipe = make_pipe(ChildEnd::write);
  if (!stdout_pipe) return common::Failure{stdout_pipe.error()};
  auto stderr_pipe = make_pipe(ChildEnd::write);
  if (!stderr_pipe) return common::Failure{stderr_pipe.error()};
  Pipe& in = *stdin_pipe;
  Pipe& out = *stdout_pipe;
  Pipe& err = *stderr_pipe;

  // A child that shares the terminal gets this program's own standard
  // handles, made inheritable for it; the pipes then bring nothing, and end
  // at once.
  UniqueHandle shared[3];
  if (setup.shares_terminal) {
    const DWORD standard[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    for (int i = 0; i < 3; ++i) {
      HANDLE copy = nullptr;
      if (!::DuplicateHandle(::GetCurrentProcess(), ::GetStdHandle(standard[i]),
                             ::GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS)) {
        return common::Failure{os_error("DuplicateHandle of a standard handle", ::GetLastError())};
      }
      shared[i].reset(copy);
    }
  }
  HANDLE inherited[] = {setup.shares_terminal ? shared[0].get() : in.read_end.get(),
                        setup.shares_terminal ? shared[1].get() : out.write_end.get(),
                        setup.shares_terminal ? shared[2].get() : err.write_end.get()};
  InheritedHandles attributes;
  const auto ready = attributes.init(inherited, std::size(inherited));
  if (!ready) return common::Failure{ready.error()};

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof(startup);
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = inherited[0];
  startup.StartupInfo.hStdOutput = inherited[1];
  startup.StartupInfo.hStdError = inherited[2];
  startup.lpAttributeList = attributes.list();

  // A run that is already being stopped starts nothing.
  if (setup.stop.stop_requested()) {
    ToolRun stopped;
    stopped.end = RunEnd::stopped;
    return stopped;
  }

  // Every child runs in a job: whatever it starts is held there and ended
  // with it. Suspended until it is in the job, so nothing it starts escapes.
  auto made = make_kill_on_close_job();
  if (!made) return common::Failure{made.error()};
  UniqueHandle job = std::move(made).value();
  // A console of its own, without a window: the console control events
  // the child sends (Ctrl-C to group 0 reaches every process on a console)
  // stay on it and never stop the suite, and a user's Ctrl-C reaches the
  // suite alone, which ends the child through its job.
  // A child that shares the terminal (a debugger) shares the console too.
  const DWORD flags = CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT | CREATE_SUSPENDED |
                      (setup.shares_terminal ? 0 : CREATE_NO_WINDOW);

  // lpApplicationName is the program itself, so Windows runs exactly that
  // file and searches no path.
  PROCESS_INFORMATION started{};
  const BOOL created = ::CreateProcessW(
      program->c_str(), line.data(), nullptr, nullptr, TRUE, flags, environment->data(),
      working_directory.empty() ? nullptr : working_directory.c_str(), &startup.StartupInfo,
      &started);
  const DWORD create_error = ::GetLastError();
  // Our copies of the child's ends go at once: stdout and stderr reach end of
  // file only when every writer has closed them.
  in.read_end.reset();
  out.write_end.reset();
  err.write_end.reset();
  if (!created) return common::Failure{os_error("CreateProcessW", create_error) + program_note};
  UniqueHandle process(started.hProcess);
  UniqueHandle thread(started.hThread);

  if (!::AssignProcessToJobObject(job.get(), process.get())) {
    const DWORD assign_error = ::GetLastError();
    ::TerminateProcess(process.get(), 1);
    return common::Failure{os_error("AssignProcessToJobObject", assign_error) + program_note};
  }
  if (::ResumeThread(thread.get()) == static_cast<DWORD>(-1)) {
    const DWORD resume_error = ::GetLastError();
    ::TerminateProcess(process.get(), 1);
    return common::Failure{os_error("ResumeThread", resume_error) + program_note};
  }
  thread.reset();

  // Nothing is ever written to the child's input: closing our end now lets a
  // child that reads see end of input at once.
  in.write_end.reset();

  // Both streams are read to their ends, each on its own thread, while this
  // one waits for the child, so a child that fills one pipe while we wait on
  // the other cannot block. The readers are declared after `result`, which
  // they write into: on any early return they stop (their reads cancelled)
  // before it goes, and then the job closes, killing what it holds.
  ToolRun result;
  std::optional<StreamReader> stdout_reader, stderr_reader;
  try {
    stdout_reader.emplace(std::move(out.read_end), result.stdout_bytes, setup.output_limit,
                          setup.live_output, 0);
    stderr_reader.emplace(std::move(err.read_end), result.stderr_bytes, setup.output_limit,
                          setup.live_output, 1);
  } catch (const std::system_error& e) {
    ::TerminateJobObject(job.get(), 1);
    return common::Failure{std::string("std::thread: ") + e.what() + program_note};
  }

  // A stop is looked for every 50 ms on this thread rather than acted on
  // by a std::stop_callback on the thread that requests it: with MinGW's
  // GCC 12, whose atomic waits can miss a wake-up where there is no futex,
  // destroying a callback that another thread has just run could wait
  // forever.
  constexpr auto kStopPoll = std::chrono::milliseconds(50);
  bool stopped = false;
  bool timed_out = false;
  bool out_of_memory = false;
  DWORD waited = WAIT_TIMEOUT;
  DWORD wait_error = 0;
  // GCC 12 misjudges an optional time point here, so it is a flag and a value.
  const bool limited = setup.time_limit.has_value();
  const auto deadline =
      std::chrono::steady_clock::now() + setup.time_limit.value_or(std::chrono::milliseconds(0));
  while (waited == WAIT_TIMEOUT && !timed_out && !stopped && !out_of_memory) {
    const auto slice_end = std::chrono::steady_clock::now() + kStopPoll;
    waited = ::WaitForSingleObject(
        process.get(), wait_ms_until(limited ? std::min(deadline, slice_end) : slice_end));
    if (waited == WAIT_FAILED) wait_error = ::GetLastError();
    if (waited != WAIT_TIMEOUT) break;
    stopped = setup.stop.stop_requested();
    timed_out = !stopped && limited && std::chrono::steady_clock::now() >= deadline;
    out_of_memory = stdout_reader->out_of_memory() || stderr_reader->out_of_memory();
  }
  // A child that ended by itself: what is still active in its job it left
  // running, and is said on the case as it is on Linux.
  if (waited == WAIT_OBJECT_0) result.leftovers_killed = active_processes(job.get());
  // Whatever the child left in its job goes with it; after a time-out, a
  // stop or a failed wait, the child too.
  ::TerminateJobObject(job.get(), 1);
  if (waited != WAIT_FAILED && ::WaitForSingleObject(process.get(), INFINITE) == WAIT_FAILED) {
    waited = WAIT_FAILED;
    wait_error = ::GetLastError();
  }
  // With the job gone the streams end at once, unless a process outside
  // it holds them (one the child handed a handle to): it gets a grace
  // period, no more, which a stop cuts short.
  const auto grace = std::chrono::steady_clock::now() + kHeldStreamGrace;
  while (waited != WAIT_FAILED && !stopped && std::chrono::steady_clock::now() < grace) {
    const auto slice = std::min(grace, std::chrono::steady_clock::now() + kStopPoll);
    if (stdout_reader->wait_until(slice) && stderr_reader->wait_until(slice)) break;
    stopped = setup.stop.stop_requested();
  }
  // A reader that had to be stopped was held open by a process outside the
  // job; after a stop it is only one the suite quit reading.
  const auto end_of = [&](StreamReader& reader) {
    const bool held = reader.stop();
    if (reader.cut_off()) return StreamEnd::cut_off;
    return held && !stopped ? StreamEnd::held_open : StreamEnd::complete;
  };
  result.stdout_end = end_of(*stdout_reader);
  result.stderr_end = end_of(*stderr_reader);
  if (waited == WAIT_FAILED) return common::Failure{os_error("WaitForSingleObject", wait_error)};
  if (stdout_reader->out_of_memory() || stderr_reader->out_of_memory()) {
    return common::Failure{no_memory_for_output(result)};
  }
  // Killed by us: the code is the one TerminateJobObject was given, not the
  // child's, so it is reported as absent like a signal on POSIX.
  if (stopped || timed_out) {
    result.end = stopped ? RunEnd::stopped : RunEnd::timed_out;
    return result;
  }

  // Windows has no signals: every process that ends has an exit code, even
  // one that crashed (its NTSTATUS, such as 0xC0000005, read as a negative
  // 32-bit number). Only a child killed on time-out or stop has none.
  DWORD code = 0;
  if (!::GetExitCodeProcess(process.get(), &code)) {
    return common::Failure{os_error("GetExitCodeProcess", ::GetLastError())};
  }
  result.exit_code = static_cast<std::int32_t>(code);
  return result;
}

}  // namespace golden_live
