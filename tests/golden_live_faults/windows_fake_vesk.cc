// A vesk for the Windows scenarios that misbehaves on purpose. Every run is
// answered by the stand-in (the suite's default tool, started with the same
// words), after the one fault that FAKE_VESK_FAULT names:
//   probe              every run: records its environment, working
//                      directory and error mode in
//                      FAKE_VESK_RECORD_DIR\<pid>.record
//                      (common/record_format.h)
//   crash@<word>       the run of `live <word>`: writes kCrashOutput to
//                      stdout, then dies of an access violation
//   hold_open@<word>   the run of `live <word>`: creates held.txt in its home,
//                      names the home in FAKE_VESK_RECORD_DIR\held.home and
//                      waits (30 s at most) for held.ready there, so that the
//                      scenario can open the file before the tool ends
//   never_exits@<word> the run of `live <word>`: records its pid, writes
//                      kPartialStdout and kPartialStderr, then sleeps (at
//                      most kLongestSleep) until it is killed
//   linger@<word>      the run of `live <word>`: starts a copy of itself
//                      that inherits its stdout and stderr and sleeps (at
//                      most kLongestSleep), waits until that copy has
//                      recorded its pid, then answers as usual
//   slow               every run: records its pid, ignores console control
//                      events (so that only the suite's kill ends it) and
//                      sleeps (at most kLongestSleep) before it answers
//   ctrl_c@<word>      the run of `live <word>`: sends Ctrl-C to every
//                      process on its console (group 0), records in
//                      FAKE_VESK_RECORD_DIR whether the event reached
//                      itself (kCtrlCSeen) or could not be sent
//                      (kCtrlCFailed, holding the error), and waits a moment
//                      for the others on that console to get it too
//   read_only_link@<word>  the run of `live <word>`: makes in its home a hard
//                      link to kReadOnlyOutside in FAKE_VESK_OUTSIDE, a
//                      read-only file outside the sandbox, and a read-only
//                      file of its own
//   deep_tree@<word>   the run of `live <word>`: makes kDeepTreeLevels nested
//                      folders in its home, a file in the deepest, and
//                      records the deepest path's length in kDeepTreeMade
//   reparent@<word>   the run of `live <word>`: opens the suite (its parent)
//                      and starts `<itself> --linger` as the suite's child,
//                      inheriting the suite's handles, outside its own job
//   attach_console@<word>  the run of `live <word>`: leaves its console for
//                      the suite's and sends Ctrl-C to every process there
//   terminate_suite@<word>  the run of `live <word>`: ends the suite with
//                      exit code 0
//   seize_suite@<word>  the run of `live <word>`: rewrites the suite's access
//                      list to let anyone do anything, then ends it with
//                      exit code 0
//   Each of the four records in FAKE_VESK_RECORD_DIR whether the system
//   let it (kReached) or not (kRefused), then answers as usual.
// A fault the tool cannot bring about ends its run with exit code 104 and
// the failing call on stderr, so the case fails.
// A pid is recorded as an empty file FAKE_VESK_RECORD_DIR\<pid>.pid.
#include <windows.h>
// After windows.h, which it needs.
#include <aclapi.h>
#include <tlhelp32.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/record_format.h"
#include "process/command.h"
#include "system/environment.h"
#include "system/paths.h"
#include "system/system_error.h"
#include "system/tool_location.h"
#include "system/unique_handle-win32.h"
#include "text/wide_text-win32.h"
#include "windows_fake_protocol.h"

namespace {

namespace fs = std::filesystem;
using golden_live::path_from_utf8;
using golden_live::path_to_utf8;

std::string variable(const char* name) {
  return golden_live::read_environment_variable(name).value;
}

// WriteFile, not the C runtime, so the bytes go out unchanged.
void write_all(DWORD which, std::string_view bytes) {
  const HANDLE out = ::GetStdHandle(which);
  while (!bytes.empty()) {
    DWORD written = 0;
    if (!::WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) {
      return;
    }
    bytes.remove_prefix(written);
  }
}

// Writes `bytes` as the whole file under a temporary name first, so that a
// reader polling for the file never sees half of it.
bool publish(const fs::path& path, std::string_view bytes) {
  fs::path partial = path;
  partial += L".partial";
  {
    const golden_live::UniqueHandle file(::CreateFileW(
        partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    DWORD written = 0;
    if (!::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                     nullptr) ||
        written != bytes.size()) {
      return false;
    }
  }
  return ::MoveFileExW(partial.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

std::string working_directory() {
  std::error_code ignored;
  return path_to_utf8(fs::current_path(ignored));
}

void record_probe(const fs::path& record_dir) {
  using golden_live_faults::record_entry;
  std::string record;
  for (const char* name : windows_fake::kProbedVariables)
    record += record_entry(name, variable(name));
  std::error_code ignored;
  record += record_entry("cwd", working_directory());
  // Inherited from the suite: whether a crash or a missing DLL may open a
  // dialog that holds the run.
  record += record_entry("error_mode", std::to_string(::GetErrorMode()));
  record +=
      record_entry("temp_is_directory",
                   fs::is_directory(path_from_utf8(variable("TEMP")), ignored) ? "yes" : "no");
  publish(record_dir / (std::to_wstring(::GetCurrentProcessId()) + L".record"), record);
}

[[noreturn]] void crash() {
  write_all(STD_OUTPUT_HANDLE, windows_fake::kCrashOutput);
  volatile int* nowhere = nullptr;
  *nowhere = 1;
  std::abort();  // not reached: the write above raises the access violation
}

void hold_open(const fs::path& record_dir) {
  const fs::path home = path_from_utf8(variable("HOME"));
  publish(home / "held.txt", "held open by the scenario\n");
  publish(record_dir / "held.home", path_to_utf8(home));
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  std::error_code ignored;
  while (!fs::exists(record_dir / "held.ready", ignored) &&
         std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void record_pid(const fs::path& record_dir, DWORD pid) {
  publish(record_dir / (std::to_wstring(pid) + windows_fake::kPidSuffix), "");
}

// Sleeps until killed; the bound only keeps a failed containment from
// leaving the process for good.
void sleep_until_killed() { std::this_thread::sleep_for(windows_fake::kLongestSleep); }

void never_exit(const fs::path& record_dir) {
  record_pid(record_dir, ::GetCurrentProcessId());
  write_all(STD_OUTPUT_HANDLE, windows_fake::kPartialStdout);
  write_all(STD_ERROR_HANDLE, windows_fake::kPartialStderr);
  sleep_until_killed();
}

std::wstring own_path() {
  std::wstring path(32768, L'\0');
  path.resize(::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
  return path;
}

// Waits (10 s at most) until the copy `started` has recorded its pid, so
// that this run does not end before the copy is in place; closes its handles.
void wait_until_recorded(const fs::path& record_dir, const PROCESS_INFORMATION& started) {
  const golden_live::UniqueHandle process(started.hProcess);
  const golden_live::UniqueHandle thread(started.hThread);
  const fs::path recorded =
      record_dir / (std::to_wstring(started.dwProcessId) + windows_fake::kPidSuffix);
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::error_code ignored;
  while (!fs::exists(recorded, ignored) && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// Starts `<this program> --linger`, which shares this process's stdout and
// stderr, and returns once it has recorded its pid (10 s at most): so the
// copy is alive, holding both streams, when this run ends.
void start_lingering_copy(const fs::path& record_dir) {
  const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  const HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
  ::SetHandleInformation(out, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  ::SetHandleInformation(err, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  const std::wstring program = own_path();
  std::wstring line = L"\"" + program + L"\" --linger";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nullptr;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION started{};
  if (!::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &started)) {
    write_all(STD_ERROR_HANDLE,
              "windows_fake_vesk: CreateProcessW failed for the lingering copy\n");
    return;
  }
  wait_until_recorded(record_dir, started);
}

// A console event that reaches the tool leaves it running: the suite, not
// the event, must end it.
BOOL WINAPI ignore_console_event(DWORD) { return TRUE; }

std::atomic<bool> ctrl_c_seen{false};

BOOL WINAPI note_ctrl_c(DWORD event) {
  if (event != CTRL_C_EVENT) return FALSE;
  ctrl_c_seen = true;
  return TRUE;
}

// Ctrl-C to group 0: every process attached to this run's console.
void send_ctrl_c(const fs::path& record_dir) {
  ::SetConsoleCtrlHandler(&note_ctrl_c, TRUE);
  if (!::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) {
    publish(record_dir / windows_fake::kCtrlCFailed,
            golden_live::os_error("GenerateConsoleCtrlEvent", ::GetLastError()));
    return;
  }
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!ctrl_c_seen && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (ctrl_c_seen) publish(record_dir / windows_fake::kCtrlCSeen, "");
  // Each process gets the event on a thread of its own: the others on the
  // console have had time to act on it before this run ends.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
}

// The failing call on stderr, and the exit code of a fault not brought about.
int fault_failed(const char* call) {
  write_all(STD_ERROR_HANDLE,
            "windows_fake_vesk: " + golden_live::os_error(call, ::GetLastError()) + "\n");
  return 104;
}

std::wstring extended_length(const fs::path& absolute) { return L"\\\\?\\" + absolute.native(); }

// A hard link in the home to the read-only file outside, and a read-only
// file of the home's own, which has no other link.
int make_read_only_entries() {
  const fs::path home = path_from_utf8(variable("HOME"));
  const fs::path outside =
      path_from_utf8(variable("FAKE_VESK_OUTSIDE")) / windows_fake::kReadOnlyOutside;
  if (!::CreateHardLinkW((home / "linked_from_outside.txt").c_str(), outside.c_str(), nullptr)) {
    return fault_failed("CreateHardLinkW");
  }
  const fs::path own = home / "read_only_of_its_own.txt";
  if (!publish(own, "read-only, one link\n")) return fault_failed("CreateFileW");
  if (!::SetFileAttributesW(own.c_str(), FILE_ATTRIBUTE_READONLY)) {
    return fault_failed("SetFileAttributesW");
  }
  return 0;
}

// A tree far deeper than MAX_PATH allows without the \\?\ prefix.
int make_deep_tree(const fs::path& record_dir) {
  fs::path deepest = path_from_utf8(variable("HOME"));
  for (int level = 0; level < windows_fake::kDeepTreeLevels; ++level) {
    deepest /= L"level_" + std::to_wstring(level) + L"_of_a_deep_tree";
    if (!::CreateDirectoryW(extended_length(deepest).c_str(), nullptr)) {
      return fault_failed("CreateDirectoryW");
    }
  }
  const golden_live::UniqueHandle file(
      ::CreateFileW(extended_length(deepest / "bottom.txt").c_str(), GENERIC_WRITE, 0, nullptr,
                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return fault_failed("CreateFileW");
  publish(record_dir / windows_fake::kDeepTreeMade, std::to_string(deepest.native().size()));
  return 0;
}

// The process that started this one: the suite.
DWORD parent_pid() {
  const golden_live::UniqueHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  const DWORD self = ::GetCurrentProcessId();
  for (BOOL more = snapshot && ::Process32FirstW(snapshot.get(), &entry); more;
       more = ::Process32NextW(snapshot.get(), &entry)) {
    if (entry.th32ProcessID == self) return entry.th32ParentProcessID;
  }
  return 0;
}

// Records `attempt` as reached, or as refused with the error of `call`.
void record_attempt(const fs::path& record_dir, const wchar_t* attempt, bool reached,
                    const char* call) {
  const DWORD error = ::GetLastError();
  publish(record_dir /
              (std::wstring(attempt) + (reached ? windows_fake::kReached : windows_fake::kRefused)),
          reached ? "" : golden_live::os_error(call, error));
}

// `<this program> --linger` as a child of the suite, inheriting whatever the
// suite lets be inherited, with no handle list: outside this run's job.
void start_copy_under_the_suite(const fs::path& record_dir) {
  const golden_live::UniqueHandle suite(
      ::OpenProcess(PROCESS_CREATE_PROCESS | PROCESS_DUP_HANDLE, FALSE, parent_pid()));
  if (!suite) return record_attempt(record_dir, windows_fake::kReparent, false, "OpenProcess");
  SIZE_T size = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<unsigned char> storage(size);
  const auto list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
  HANDLE parent = suite.get();
  if (!::InitializeProcThreadAttributeList(list, 1, 0, &size) ||
      !::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_PARENT_PROCESS, &parent,
                                   sizeof(parent), nullptr, nullptr)) {
    return record_attempt(record_dir, windows_fake::kReparent, false, "UpdateProcThreadAttribute");
  }
  const std::wstring program = own_path();
  std::wstring line = L"\"" + program + L"\" --linger";
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof(startup);
  startup.lpAttributeList = list;
  PROCESS_INFORMATION started{};
  const BOOL created = ::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                                        EXTENDED_STARTUPINFO_PRESENT | CREATE_NO_WINDOW, nullptr,
                                        nullptr, &startup.StartupInfo, &started);
  record_attempt(record_dir, windows_fake::kReparent, created, "CreateProcessW");
  ::DeleteProcThreadAttributeList(list);
  if (!created) return;
  wait_until_recorded(record_dir, started);
}

// Leaves this run's console for the suite's and sends Ctrl-C to all there;
// this run's own standard handles are kept throughout.
void ctrl_c_on_the_suites_console(const fs::path& record_dir) {
  constexpr DWORD kWhich[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  HANDLE own[3];
  for (int i = 0; i < 3; ++i) own[i] = ::GetStdHandle(kWhich[i]);
  ::SetConsoleCtrlHandler(&ignore_console_event, TRUE);
  ::FreeConsole();
  const bool attached = ::AttachConsole(parent_pid());
  const bool sent = attached && ::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
  record_attempt(record_dir, windows_fake::kAttachConsole, sent,
                 attached ? "GenerateConsoleCtrlEvent" : "AttachConsole");
  // The suite gets the event on a thread of its own: time to act on it.
  if (sent) std::this_thread::sleep_for(std::chrono::milliseconds(500));
  if (attached) ::FreeConsole();
  for (int i = 0; i < 3; ++i) ::SetStdHandle(kWhich[i], own[i]);
}

void terminate_the_suite(const fs::path& record_dir) {
  const golden_live::UniqueHandle suite(::OpenProcess(PROCESS_TERMINATE, FALSE, parent_pid()));
  if (!suite) {
    return record_attempt(record_dir, windows_fake::kTerminateSuite, false, "OpenProcess");
  }
  const bool ended = ::TerminateProcess(suite.get(), 0);
  record_attempt(record_dir, windows_fake::kTerminateSuite, ended, "TerminateProcess");
}

// What an owner may do unless its rights are taken away (OWNER RIGHTS):
// rewrite the access list, here to none at all (a null list lets anyone
// do anything), and then end the suite.
void seize_the_suite(const fs::path& record_dir) {
  const golden_live::UniqueHandle suite(::OpenProcess(WRITE_DAC, FALSE, parent_pid()));
  if (!suite) return record_attempt(record_dir, windows_fake::kSeizeSuite, false, "OpenProcess");
  const DWORD set = ::SetSecurityInfo(suite.get(), SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION,
                                      nullptr, nullptr, nullptr, nullptr);
  if (set != ERROR_SUCCESS) {
    ::SetLastError(set);
    return record_attempt(record_dir, windows_fake::kSeizeSuite, false, "SetSecurityInfo");
  }
  const golden_live::UniqueHandle seized(::OpenProcess(PROCESS_TERMINATE, FALSE, parent_pid()));
  if (!seized) return record_attempt(record_dir, windows_fake::kSeizeSuite, false, "OpenProcess");
  // Recorded first: the suite, once ended, can no longer be asked.
  record_attempt(record_dir, windows_fake::kSeizeSuite, true, "TerminateProcess");
  ::TerminateProcess(seized.get(), 0);
}

// Runs the stand-in with the same words and passes on what it did.
int forward(const std::vector<std::string>& words) {
  const auto result =
      golden_live::Command(path_to_utf8(golden_live::default_tool_path())).args(words).run();
  if (!result) {
    write_all(STD_ERROR_HANDLE, "windows_fake_vesk: " + result.error() + "\n");
    return 101;
  }
  write_all(STD_OUTPUT_HANDLE, result->stdout_bytes);
  write_all(STD_ERROR_HANDLE, result->stderr_bytes);
  return result->exit_code.value_or(102);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) words.push_back(golden_live::wide_to_utf8_lossy(argv[i]));
  const std::string fault = variable("FAKE_VESK_FAULT");
  const fs::path record_dir = path_from_utf8(variable("FAKE_VESK_RECORD_DIR"));
  const std::string_view word = words.size() > 1 ? std::string_view(words[1]) : "";

  if (words == std::vector<std::string>{"--linger"}) {
    record_pid(record_dir, ::GetCurrentProcessId());
    sleep_until_killed();
    return 0;
  }
  if (fault == "probe") {
    record_probe(record_dir);
  } else if (fault == "crash@" + std::string(word)) {
    crash();
  } else if (fault == "hold_open@" + std::string(word)) {
    hold_open(record_dir);
  } else if (fault == "never_exits@" + std::string(word)) {
    never_exit(record_dir);
    return 103;
  } else if (fault == "linger@" + std::string(word)) {
    start_lingering_copy(record_dir);
  } else if (fault == "ctrl_c@" + std::string(word)) {
    send_ctrl_c(record_dir);
  } else if (fault == "read_only_link@" + std::string(word)) {
    if (const int failed = make_read_only_entries()) return failed;
  } else if (fault == "deep_tree@" + std::string(word)) {
    if (const int failed = make_deep_tree(record_dir)) return failed;
  } else if (fault == "reparent@" + std::string(word)) {
    start_copy_under_the_suite(record_dir);
  } else if (fault == "attach_console@" + std::string(word)) {
    ctrl_c_on_the_suites_console(record_dir);
  } else if (fault == "terminate_suite@" + std::string(word)) {
    terminate_the_suite(record_dir);
  } else if (fault == "seize_suite@" + std::string(word)) {
    seize_the_suite(record_dir);
  } else if (fault == "slow") {
    ::SetConsoleCtrlHandler(&ignore_console_event, TRUE);
    record_pid(record_dir, ::GetCurrentProcessId());
    sleep_until_killed();
  }
  return forward(words);
}
