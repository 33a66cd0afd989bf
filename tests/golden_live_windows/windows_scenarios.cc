// The Windows scenarios of `make windows-test`: golden_live run as a black
// box, against the stand-in or against windows_fake_vesk, judged by what it
// reports, how long it took and what it left behind: files in its temporary
// folder, processes whose pids the fake recorded.
//
//   windows_scenarios [NAME...]     runs the scenarios named (default: all)
//   windows_scenarios --list        names them
//   windows_scenarios --temp-is-empty
//                                   fails when %TEMP% holds anything
//
// Each scenario is a row of kScenarios: a name and a function that gets a
// private folder (removed afterwards) and records failed expectations.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "process/command.h"
#include "sandbox/remove_tree.h"
#include "suite_report.h"
#include "system/environment.h"
#include "system/paths.h"
#include "system/system_error.h"
#include "system/unique_directory.h"
#include "text/wide_text-win32.h"
#include "windows_fake_protocol.h"

namespace {

namespace fs = std::filesystem;
using golden_live::path_from_utf8;
using golden_live::path_to_utf8;
using Clock = std::chrono::steady_clock;

// One scenario's private folder and its failed expectations.
class Scenario {
 public:
  explicit Scenario(fs::path folder) : folder_(std::move(folder)) {}

  const fs::path& folder() const { return folder_; }
  /// The temporary folder the suite runs with unless a scenario says otherwise.
  fs::path temp() const { return folder_ / "temp"; }

  void expect(bool ok, const std::string& what) {
    if (!ok) failures_.push_back(what);
  }
  void note(std::string line) { notes_.push_back(std::move(line)); }
  const std::vector<std::string>& failures() const { return failures_; }
  const std::vector<std::string>& notes() const { return notes_; }

 private:
  fs::path folder_;
  std::vector<std::string> failures_;
  std::vector<std::string> notes_;
};

struct SuiteSetup {
  std::vector<std::string> arguments = {};
  /// Variables for the suite (and so for the tool), after TEMP and TMP.
  std::vector<std::pair<std::string, std::string>> environment = {};
  std::optional<fs::path> temp = {};  ///< TEMP and TMP; none: the scenario's
};

struct SuiteRun {
  golden_live::ToolRun result;
  std::string out;  ///< stdout without carriage returns
  std::string err;  ///< stderr without carriage returns
  golden_live_faults::SuiteReport report;
  Clock::duration took{};
};

std::string without_carriage_returns(std::string text) {
  std::erase(text, '\r');
  return text;
}

// How many cases the suite holds, as `golden_live --list` gives them (asked
// once): no scenario counts them by hand. Zero when the list cannot be had,
// which every scenario that counts then reports.
std::size_t suite_case_count() {
  static const std::size_t count = [] {
    auto listed = golden_live::Command(GOLDEN_LIVE_SUITE).arg("--list").run();
    if (!listed || listed->exit_code != 0) return std::size_t{0};
    const std::string out = without_carriage_returns(std::string(listed->stdout_bytes));
    std::size_t lines = 0;
    for (std::size_t at = 0; (at = out.find(": test\n", at)) != std::string::npos; ++at) ++lines;
    return lines;
  }();
  return count;
}

std::string describe(const SuiteRun& run) {
  return "\n---- stdout ----\n" + run.out + "---- stderr ----\n" + run.err + "----";
}

// Expects golden_list_empty alone to have failed; returns its message (empty
// when there is none).
std::string only_list_empty_failed(Scenario& scenario, const SuiteRun& run) {
  scenario.expect(run.result.exit_code == 1 && suite_case_count() > 0 &&
                      run.report.passed == suite_case_count() - 1 && run.report.failed == 1u &&
                      run.report.outcomes.count("golden_list_empty") == 1 &&
                      !run.report.outcomes.at("golden_list_empty"),
                  "expected golden_list_empty alone to fail" + describe(run));
  return run.report.messages.count("golden_list_empty") == 1
             ? run.report.messages.at("golden_list_empty")
             : "";
}

// Runs golden_live once as a child; a start failure is a failed expectation.
SuiteRun run_suite(Scenario& scenario, const SuiteSetup& setup) {
  golden_live::Command command(GOLDEN_LIVE_SUITE);
  command.args(setup.arguments);
  const std::string temp = path_to_utf8(setup.temp.value_or(scenario.temp()));
  command.env("TEMP", temp).env("TMP", temp);
  for (const auto& [name, value] : setup.environment) command.env(name, value);
  command.timeout(std::chrono::minutes(3));

  SuiteRun run;
  const auto start = Clock::now();
  auto outcome = command.run();
  run.took = Clock::now() - start;
  if (!outcome) {
    scenario.expect(false, "golden_live did not start: " + outcome.error());
    return run;
  }
  run.result = std::move(outcome).value();
  run.out = without_carriage_returns(std::string(run.result.stdout_bytes));
  run.err = without_carriage_returns(std::string(run.result.stderr_bytes));
  run.report = golden_live_faults::parse_report(run.out);
  scenario.expect(!run.result.timed_out(), "golden_live did not end within its time limit");
  return run;
}

void expect_all_passed(Scenario& scenario, const SuiteRun& run) {
  const std::size_t cases = suite_case_count();
  scenario.expect(cases > 0 && run.result.exit_code == 0 && run.report.passed == cases &&
                      run.report.failed == 0u,
                  "expected 'result: " + std::to_string(cases) +
                      " passed, 0 failed' and exit status 0" + describe(run));
}

std::vector<std::string> warnings_in(const std::string& err) {
  std::vector<std::string> warnings;
  std::size_t start = 0;
  while (start < err.size()) {
    const std::size_t end = std::min(err.find('\n', start), err.size());
    const std::string line = err.substr(start, end - start);
    if (line.starts_with("warning: ")) warnings.push_back(line);
    start = end + 1;
  }
  return warnings;
}

// The names in `folder`, none when it cannot be listed.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    names.push_back(path_to_utf8(it->path().filename()));
  }
  return names;
}

std::string joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text.empty() ? "nothing" : text;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool same_path(const fs::path& a, const fs::path& b) {
  const std::wstring x = a.lexically_normal().native(), y = b.lexically_normal().native();
  return ::CompareStringOrdinal(x.data(), static_cast<int>(x.size()), y.data(),
                                static_cast<int>(y.size()), TRUE) == CSTR_EQUAL;
}

// Closes a handle at the end of its scope.
class OwnedHandle {
 public:
  explicit OwnedHandle(HANDLE handle = nullptr) : handle_(handle) {}
  ~OwnedHandle() {
    if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
  }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  HANDLE get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

// The pids windows_fake_vesk recorded in `record`.
std::vector<DWORD> recorded_pids(const fs::path& record) {
  std::vector<DWORD> pids;
  for (const std::string& name : names_in(record)) {
    const fs::path path = path_from_utf8(name);
    if (path.extension() == windows_fake::kPidSuffix) {
      pids.push_back(static_cast<DWORD>(std::stoul(path_to_utf8(path.stem()))));
    }
  }
  return pids;
}

// The recorded pids whose process still runs. A killed process may take a
// moment to go (termination is asynchronous), so each gets two seconds;
// the fake sleeps for minutes unless it is killed.
std::vector<std::string> processes_left(const fs::path& record) {
  std::vector<std::string> left;
  for (const DWORD pid : recorded_pids(record)) {
    const OwnedHandle process(::OpenProcess(SYNCHRONIZE, FALSE, pid));
    // No such process any more (ERROR_INVALID_PARAMETER): gone.
    if (process && ::WaitForSingleObject(process.get(), 2000) != WAIT_OBJECT_0) {
      left.push_back(std::to_string(pid));
    }
  }
  return left;
}

// What every scenario with a misbehaving tool checks: the run ended in
// time, and left no sandbox and no process the tool started.
void expect_nothing_left(Scenario& scenario, const SuiteRun& run, const fs::path& record,
                         Clock::duration within) {
  scenario.expect(
      run.took < within,
      "the run took " +
          std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(run.took).count()) +
          " ms" + describe(run));
  scenario.expect(names_in(scenario.temp()).empty(),
                  "left in TEMP: " + joined(names_in(scenario.temp())));
  const std::vector<std::string> left = processes_left(record);
  scenario.expect(left.empty(), "processes the tool started still run: " + joined(left));
}

// ---- the scenarios ------------------------------------------------------

// The whole suite with TEMP and TMP under a folder whose name the ANSI code
// page cannot show: every case passes and nothing is left there.
void unicode_temp_folder(Scenario& scenario) {
  const fs::path temp = scenario.folder() / path_from_utf8("t\xC3\xA9mp \xE2\x9C\x93");
  fs::create_directory(temp);
  const SuiteRun run = run_suite(scenario, {.temp = temp});
  expect_all_passed(scenario, run);
  scenario.expect(warnings_in(run.err).empty(), "unexpected warnings" + describe(run));
  scenario.expect(names_in(temp).empty(), "left in TEMP: " + joined(names_in(temp)));
}

// Makes the tree of the link scenario where the script has not planted one:
// a directory link and a file link, which Windows allows without privilege
// in developer mode. False when the system made no link.
bool plant_links(Scenario& scenario, const fs::path& planted) {
  const fs::path tree = planted / "tree", outside = planted / "outside";
  fs::create_directories(tree / "sub");
  fs::create_directories(outside / "inner");
  fs::create_directories(outside / "empty");
  std::ofstream(outside / "keep.txt") << "keep\n";
  std::ofstream(outside / "inner" / "keep_too.txt") << "keep\n";
  std::ofstream(tree / "file.txt") << "goes\n";
  std::ofstream(tree / "sub" / "deep.txt") << "goes\n";
  const DWORD unprivileged = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
  ::CreateSymbolicLinkW((tree / "to_outside").c_str(), outside.c_str(),
                        SYMBOLIC_LINK_FLAG_DIRECTORY | unprivileged);
  ::CreateSymbolicLinkW((tree / "sub" / "to_inner").c_str(), (outside / "inner").c_str(),
                        SYMBOLIC_LINK_FLAG_DIRECTORY | unprivileged);
  ::CreateSymbolicLinkW((tree / "to_empty").c_str(), (outside / "empty").c_str(),
                        SYMBOLIC_LINK_FLAG_DIRECTORY | unprivileged);
  ::CreateSymbolicLinkW((tree / "to_file").c_str(), (outside / "keep.txt").c_str(), unprivileged);
  ::CreateSymbolicLinkW((tree / "dangling").c_str(), (outside / "nowhere").c_str(), unprivileged);
  const DWORD attributes = ::GetFileAttributesW((tree / "to_outside").c_str());
  const bool made =
      attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  scenario.expect(made, "cannot plant a link in " + path_to_utf8(tree) +
                            " (CreateSymbolicLinkW needs developer mode or a privilege)");
  return made;
}

// Links planted in a sandbox-like tree (by make windows-test as Unix links,
// which wine shows as links), pointing at folders and a file outside it,
// and at nothing: removal leaves every target and its contents, empty
// folders included, and removes the tree. Where the system opens a link as
// its target whatever it is asked (wine), the links are left, each counted,
// and nothing else.
void planted_link_is_removed_as_a_link(Scenario& scenario) {
  fs::path planted =
      path_from_utf8(golden_live::read_environment_variable("GOLDEN_LIVE_PLANTED_LINKS").value);
  if (planted.empty()) {
    planted = scenario.folder() / "planted";
    if (!plant_links(scenario, planted)) return;
  }
  const fs::path tree = planted / "tree", outside = planted / "outside";
  const std::optional<std::string> left = golden_live::remove_tree(tree);

  scenario.expect(read_file(outside / "keep.txt") == "keep\n", "outside keep.txt lost");
  scenario.expect(read_file(outside / "inner" / "keep_too.txt") == "keep\n",
                  "outside inner/keep_too.txt lost");
  scenario.expect(fs::is_directory(outside / "empty"), "the empty outside folder was removed");
  if (!left) {
    scenario.expect(!fs::exists(fs::symlink_status(tree)), "the tree is still there");
    return;
  }
  scenario.note("links left: " + *left);
  scenario.expect(left->starts_with("a link that this system opens as its target") ||
                      left->starts_with("a link to nothing that this system cannot open"),
                  "removal failed otherwise: " + *left);
  // Every link this system lists is counted: the first named, the others
  // as a number. (Wine lists no link to nothing: `dangling` is not seen.)
  std::vector<std::string> top = names_in(tree);
  const std::vector<std::string> below = names_in(tree / "sub");
  std::erase(top, "dangling");
  scenario.expect(top == std::vector<std::string>{"sub", "to_empty", "to_file", "to_outside"} &&
                      below == std::vector<std::string>{"to_inner"},
                  "left besides the links: " + joined(top) + "; in sub: " + joined(below));
  const std::size_t links = names_in(tree).size() - 1 + below.size();
  scenario.expect(left->ends_with("; and " + std::to_string(links - 1) + " more entries"),
                  "not each of the " + std::to_string(links) + " links counted: " + *left);
}

// A process (an indexer, an antivirus; here this program) holds a sandbox
// file open past the tool's end: the suite waits a moment, then says which
// sandbox it left and why, and every verdict stands.
void file_held_open_is_reported(Scenario& scenario) {
  const fs::path record = scenario.folder() / "record";
  fs::create_directory(record);
  std::atomic<bool> suite_ended{false};
  fs::path home;
  std::thread holder([&] {
    const auto give_up = Clock::now() + std::chrono::seconds(60);
    std::error_code ignored;
    while (!fs::exists(record / "held.home", ignored)) {
      if (suite_ended || Clock::now() > give_up) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    home = path_from_utf8(read_file(record / "held.home"));
    // No sharing at all: nobody may delete the file while this is open.
    const HANDLE held = ::CreateFileW((home / "held.txt").c_str(), GENERIC_READ, 0, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    std::ofstream(record / "held.ready") << "ready\n";
    while (!suite_ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (held != INVALID_HANDLE_VALUE) ::CloseHandle(held);
  });
  const SuiteRun run =
      run_suite(scenario, {.environment = {{"VESK_BINARY", WINDOWS_FAKE_VESK},
                                           {"WINDOWS_FAKE_FAULT", "hold_open@list"},
                                           {"WINDOWS_FAKE_RECORD_DIR", path_to_utf8(record)}}});
  suite_ended = true;
  holder.join();

  expect_all_passed(scenario, run);
  scenario.expect(!home.empty(), "the tool never named its home");
  if (home.empty()) return;
  const std::string sandbox = path_to_utf8(home);
  const std::string expected =
      "warning: golden_list_empty: sandbox " + sandbox +
      " was not removed: " + golden_live::os_error("CreateFileW", ERROR_SHARING_VIOLATION) + " (" +
      path_to_utf8(home / "held.txt") + ")";
  scenario.expect(warnings_in(run.err) == std::vector<std::string>{expected},
                  "expected the one warning\n" + expected + describe(run));
  scenario.expect(names_in(scenario.temp()) == std::vector{path_to_utf8(home.filename())},
                  "left in TEMP: " + joined(names_in(scenario.temp())));
  // The wait is brief: the run is not much longer than one without the hold.
  scenario.expect(run.took < std::chrono::seconds(60), "the run took over a minute");
  const std::optional<std::string> still = golden_live::remove_tree(home);
  scenario.expect(!still, "once released, the sandbox still cannot go: " + still.value_or(""));
}

// A tool that dies of an access violation: the run reports exit code
// 0xC0000005 and exactly the bytes it wrote; in the suite, its case fails
// on that code, the others pass, and its sandbox goes.
void access_violation_in_the_tool(Scenario& scenario) {
  const auto outcome = golden_live::Command(WINDOWS_FAKE_VESK)
                           .args({"live", "list"})
                           .env("WINDOWS_FAKE_FAULT", "crash@list")
                           .timeout(std::chrono::minutes(1))
                           .run();
  if (!outcome) {
    scenario.expect(false, "windows_fake_vesk did not start: " + outcome.error());
  } else {
    const golden_live::ToolRun& result = *outcome;
    scenario.expect(result.exit_code == static_cast<std::int32_t>(0xC0000005),
                    "exit code " + (result.exit_code ? std::to_string(*result.exit_code)
                                                     : std::string("none")));
    scenario.expect(result.stdout_bytes == windows_fake::kCrashOutput,
                    "stdout was [" + result.stdout_bytes + "]");
  }

  const SuiteRun run = run_suite(scenario, {.environment = {{"VESK_BINARY", WINDOWS_FAKE_VESK},
                                                            {"WINDOWS_FAKE_FAULT", "crash@list"}}});
  const std::string message = only_list_empty_failed(scenario, run);
  scenario.expect(message.find("-1073741819") != std::string::npos,
                  "the failure does not show the exit code -1073741819 (0xC0000005):\n" + message);
  scenario.expect(message.find("\n  the tool crashed: exception 0xC0000005 (access violation)") !=
                      std::string::npos,
                  "the failure does not name the crash:\n" + message);
  scenario.expect(names_in(scenario.temp()).empty(),
                  "left in TEMP: " + joined(names_in(scenario.temp())));
}

// Whether this program runs under wine, whose ntdll says so.
bool under_wine() {
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// A tool that records what it sees: its profile folders, temporary folders
// and working directory all lie in its own sandbox home, the temporary
// folder exists, and it inherited an error mode that opens no dialogs.
void probe_sees_only_the_sandbox(Scenario& scenario) {
  const fs::path record = scenario.folder() / "record";
  fs::create_directory(record);
  if (under_wine()) scenario.note("wine passes no error mode on to a child: not checked");
  const SuiteRun run =
      run_suite(scenario, {.environment = {{"VESK_BINARY", WINDOWS_FAKE_VESK},
                                           {"WINDOWS_FAKE_FAULT", "probe"},
                                           {"WINDOWS_FAKE_RECORD_DIR", path_to_utf8(record)}}});
  expect_all_passed(scenario, run);
  const std::vector<std::string> records = names_in(record);
  scenario.expect(
      records.size() == suite_case_count(),
      std::to_string(records.size()) + " records, not " + std::to_string(suite_case_count()));
  for (const std::string& name : records) {
    std::map<std::string, std::string> seen;
    const std::string text = read_file(record / path_from_utf8(name));
    for (std::size_t start = 0; start < text.size();) {
      const std::size_t end = std::min(text.find('\n', start), text.size());
      const std::string line = text.substr(start, end - start);
      if (const std::size_t equals = line.find('='); equals != std::string::npos) {
        seen[line.substr(0, equals)] = line.substr(equals + 1);
      }
      start = end + 1;
    }
    const fs::path home = path_from_utf8(seen["HOME"]);
    const auto expect_at = [&](const std::string& variable, const fs::path& where) {
      scenario.expect(
          same_path(path_from_utf8(seen[variable]), where),
          name + ": " + variable + " is " + seen[variable] + ", not " + path_to_utf8(where));
    };
    scenario.expect(same_path(home.parent_path(), scenario.temp()),
                    name + ": HOME " + seen["HOME"] + " is not a sandbox in the suite's TEMP");
    expect_at("USERPROFILE", home);
    expect_at("APPDATA", home / "AppData" / "Roaming");
    expect_at("LOCALAPPDATA", home / "AppData" / "Local");
    for (const char* variable : {"TEMP", "TMP", "TMPDIR"}) {
      expect_at(variable, home / "AppData" / "Local" / "Temp");
    }
    const fs::path cwd = path_from_utf8(seen["cwd"]);
    scenario.expect(same_path(cwd, home) || same_path(cwd, home / "repo"),
                    name + ": working directory " + seen["cwd"] + " is outside the sandbox");
    scenario.expect(seen["temp_is_directory"] == "yes", name + ": TEMP does not exist");
    constexpr unsigned long kNoDialogs = SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX;
    const unsigned long mode = std::stoul("0" + seen["error_mode"]);
    scenario.expect((mode & kNoDialogs) == kNoDialogs || under_wine(),
                    name + ": the tool's error mode " + seen["error_mode"] +
                        " lets the system show it error dialogs");
  }
}

// A tool that never exits, under --timeout 2: its case fails after the
// limit, naming it and showing what the tool printed; the others pass, and
// the tool is killed.
void tool_that_never_exits_is_killed_at_the_limit(Scenario& scenario) {
  const fs::path record = scenario.folder() / "record";
  fs::create_directory(record);
  const SuiteRun run =
      run_suite(scenario, {.arguments = {"--timeout", "2"},
                           .environment = {{"VESK_BINARY", WINDOWS_FAKE_VESK},
                                           {"WINDOWS_FAKE_FAULT", "never_exits@list"},
                                           {"WINDOWS_FAKE_RECORD_DIR", path_to_utf8(record)}}});
  const std::string message = only_list_empty_failed(scenario, run);
  for (const std::string_view fragment :
       {"the tool did not finish within the time limit of 2 s (--timeout), so it was killed with "
        "every process it started",
        "stdout so far: \"partial stdout\\n\" (15 bytes)",
        "stderr so far: \"partial stderr\\n\" (15 bytes)"}) {
    scenario.expect(message.find(fragment) != std::string::npos,
                    "the failure does not say " + std::string(fragment) + ":\n" + message);
  }
  scenario.expect(run.took >= std::chrono::seconds(2), "the limit was not waited out");
  scenario.expect(recorded_pids(record).size() == 1,
                  std::to_string(recorded_pids(record).size()) + " tools never exited, not 1");
  expect_nothing_left(scenario, run, record, std::chrono::seconds(30));
}

// A tool that leaves a process holding its stdout and stderr: the job ends
// that process when the tool exits, so the streams close at once, with no
// grace period waited out, and every case passes.
void process_left_holding_the_streams_is_ended_with_the_tool(Scenario& scenario) {
  const fs::path record = scenario.folder() / "record";
  fs::create_directory(record);
  const SuiteRun run =
      run_suite(scenario, {.environment = {{"VESK_BINARY", WINDOWS_FAKE_VESK},
                                           {"WINDOWS_FAKE_FAULT", "linger@list"},
                                           {"WINDOWS_FAKE_RECORD_DIR", path_to_utf8(record)}}});
  expect_all_passed(scenario, run);
  scenario.expect(warnings_in(run.err).empty(), "unexpected warnings" + describe(run));
  scenario.expect(recorded_pids(record).size() == 1, std::to_string(recorded_pids(record).size()) +
                                                         " lingering processes started, not 1" +
                                                         describe(run));
  expect_nothing_left(scenario, run, record, std::chrono::seconds(30));
}

// The attributes and link count of the file at `path`; none when it cannot
// be opened.
std::optional<BY_HANDLE_FILE_INFORMATION> file_information(const fs::path& path) {
  const OwnedHandle file(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!file || !::GetFileInformationByHandle(file.get(), &info)) return std::nullopt;
  return info;
}

// Whether this system deletes a read-only file as it is
// (FILE_DISPOSITION_FLAG_IGNORE_READONLY_ATTRIBUTE: Windows 10 1809 and
// later; not wine), tried on a file of the scenario's own.
bool deletes_read_only_files(Scenario& scenario) {
  const fs::path path = scenario.folder() / "read_only_probe.txt";
  std::ofstream(path, std::ios::binary) << "probe\n";
  ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY);
  const OwnedHandle file(::CreateFileW(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  struct {
    DWORD flags;
  } disposition{FILE_DISPOSITION_FLAG_DELETE | FILE_DISPOSITION_FLAG_POSIX_SEMANTICS |
                FILE_DISPOSITION_FLAG_IGNORE_READONLY_ATTRIBUTE};
  return file &&
         ::SetFileInformationByHandle(file.get(), static_cast<FILE_INFO_BY_HANDLE_CLASS>(21),
                                      &disposition, sizeof disposition);
}

// A tool that hard-links a read-only file outside its sandbox into its home,
// and makes a read-only file of its own: the outside file stays as it was,
// read-only and unchanged. Where the system deletes a read-only file as it
// is, the sandbox goes and the outside file is left with its one link;
// elsewhere (wine) the link is left and named, since clearing its bit would
// clear the outside file's, and only the file of the tool's own goes.
void read_only_file_linked_from_outside_keeps_its_attribute(Scenario& scenario) {
  const fs::path outside = scenario.folder() / "read_only_outside.txt";
  std::ofstream(outside, std::ios::binary) << "outside\n";
  scenario.expect(::SetFileAttributesW(outside.c_str(), FILE_ATTRIBUTE_READONLY) != 0,
                  golden_live::os_error("SetFileAttributesW", ::GetLastError()));
  const bool deletes_as_it_is = deletes_read_only_files(scenario);
  const SuiteRun run =
      run_suite(scenario, {.environment = {{"VESK_BINARY", WINDOWS_FAKE_VESK},
                                           {"WINDOWS_FAKE_FAULT", "read_only_link@list"},
                                           {"WINDOWS_FAKE_OUTSIDE", path_to_utf8(outside)}}});
  expect_all_passed(scenario, run);
  const auto info = file_information(outside);
  scenario.expect(info && (info->dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0,
                  "the outside file lost its read-only attribute");
  scenario.expect(read_file(outside) == "outside\n", "the outside file changed");
  if (deletes_as_it_is) {
    scenario.expect(warnings_in(run.err).empty(), "unexpected warnings" + describe(run));
    scenario.expect(names_in(scenario.temp()).empty(),
                    "left in TEMP: " + joined(names_in(scenario.temp())));
    scenario.expect(info && info->nNumberOfLinks == 1,
                    "the outside file has " + std::to_string(info ? info->nNumberOfLinks : 0) +
                        " links after the run, not 1");
    return;
  }
  scenario.note("this system cannot delete a read-only file as it is: the link is left");
  const std::vector<std::string> left = names_in(scenario.temp());
  scenario.expect(left.size() == 1, "left in TEMP: " + joined(left));
  if (left.size() != 1) return;
  const fs::path home = scenario.temp() / path_from_utf8(left.front());
  const std::string expected =
      "warning: golden_list_empty: sandbox " + path_to_utf8(home) +
      " was not removed: read-only, and its attribute is shared with 1 other link(s), which may "
      "lie outside; left unchanged (" +
      path_to_utf8(home / "linked_from_outside.txt") + ")";
  scenario.expect(warnings_in(run.err) == std::vector<std::string>{expected},
                  "expected the one warning\n" + expected + describe(run));
  scenario.expect(names_in(home) == std::vector<std::string>{"linked_from_outside.txt"},
                  "left in the sandbox besides the link: " + joined(names_in(home)));
  // The scenario's own clean-up, now that the run is judged: the bit goes
  // from both names, the sandbox with it.
  ::SetFileAttributesW(outside.c_str(), FILE_ATTRIBUTE_NORMAL);
  const std::optional<std::string> still = golden_live::remove_tree(home);
  scenario.expect(!still, "the sandbox cannot be removed: " + still.value_or(""));
}

// A tool that leaves a tree of kDeepTreeLevels folders in its home, whose
// deepest path is far longer than MAX_PATH: the sandbox goes all the same.
void deep_tree_left_by_the_tool_is_removed(Scenario& scenario) {
  const fs::path record = scenario.folder() / "record";
  fs::create_directory(record);
  const SuiteRun run =
      run_suite(scenario, {.environment = {{"VESK_BINARY", WINDOWS_FAKE_VESK},
                                           {"WINDOWS_FAKE_FAULT", "deep_tree@list"},
                                           {"WINDOWS_FAKE_RECORD_DIR", path_to_utf8(record)}}});
  expect_all_passed(scenario, run);
  const std::string made = read_file(record / windows_fake::kDeepTreeMade);
  scenario.expect(!made.empty() && std::stoul(made) > 1000,
                  "the tool did not make its deep tree; deepest path length: [" + made + "]");
  scenario.expect(warnings_in(run.err).empty(), "unexpected warnings" + describe(run));
  scenario.expect(names_in(scenario.temp()).empty(),
                  "left in TEMP: " + joined(names_in(scenario.temp())));
}

// This process's environment block with `overrides` set or replaced.
std::wstring environment_with(const std::vector<std::pair<std::string, std::string>>& overrides) {
  const auto overridden = [&](std::wstring_view entry) {
    const std::wstring_view name = entry.substr(0, entry.find(L'=', 1));
    for (const auto& override : overrides) {
      const std::wstring wide = path_from_utf8(override.first).native();
      if (::CompareStringOrdinal(name.data(), static_cast<int>(name.size()), wide.data(),
                                 static_cast<int>(wide.size()), TRUE) == CSTR_EQUAL) {
        return true;
      }
    }
    return false;
  };
  std::wstring block;
  wchar_t* own = ::GetEnvironmentStringsW();
  for (const wchar_t* entry = own; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
    if (!overridden(entry)) block += std::wstring(entry) + L'\0';
  }
  ::FreeEnvironmentStringsW(own);
  for (const auto& [name, value] : overrides) {
    block += path_from_utf8(name + "=" + value).native() + L'\0';
  }
  return block + L'\0';
}

// A file that a child inherits as a standard handle.
OwnedHandle inheritable_file(const fs::path& path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
  return OwnedHandle(::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   &inherit, disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
}

BOOL WINAPI survive_console_event(DWORD) { return TRUE; }

// This program on the console another process runs in, for as long as it
// lives; it survives the console's events meanwhile. Attaching replaces
// the standard handles with the console's, and detaching closes those
// handles: this program keeps its own throughout.
class AttachedConsole {
 public:
  AttachedConsole(Scenario& scenario, DWORD pid) {
    ::SetConsoleCtrlHandler(&survive_console_event, TRUE);
    ::FreeConsole();
    attached_ = ::AttachConsole(pid) != FALSE;
    if (!attached_)
      scenario.expect(false, golden_live::os_error("AttachConsole", ::GetLastError()));
    for (std::size_t i = 0; i < 3; ++i) {
      console_[i] = ::GetStdHandle(kWhich[i]);
      ::SetStdHandle(kWhich[i], own_[i]);
    }
  }
  ~AttachedConsole() {
    for (std::size_t i = 0; i < 3; ++i) ::SetStdHandle(kWhich[i], console_[i]);
    ::FreeConsole();
    for (std::size_t i = 0; i < 3; ++i) ::SetStdHandle(kWhich[i], own_[i]);
    ::SetConsoleCtrlHandler(&survive_console_event, FALSE);
  }
  AttachedConsole(const AttachedConsole&) = delete;
  AttachedConsole& operator=(const AttachedConsole&) = delete;
  explicit operator bool() const { return attached_; }

 private:
  static constexpr DWORD kWhich[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  HANDLE own_[3] = {::GetStdHandle(kWhich[0]), ::GetStdHandle(kWhich[1]),
                    ::GetStdHandle(kWhich[2])};
  HANDLE console_[3] = {};
  bool attached_ = false;
};

// Runs golden_live once, as run_suite does, but on a console of its own,
// without a window (which Command cannot start): there Ctrl-C reaches it
// and the processes on its console as a user's Ctrl-C would. Its output
// goes into files. `while_running` gets the started process and may wait
// for its end; the run is ended after three minutes in all.
SuiteRun run_suite_on_own_console(
    Scenario& scenario, const std::vector<std::string>& arguments,
    const std::vector<std::pair<std::string, std::string>>& variables,
    const std::function<void(const PROCESS_INFORMATION&)>& while_running) {
  const std::string temp = path_to_utf8(scenario.temp());
  std::vector<std::pair<std::string, std::string>> overrides = {{"TEMP", temp}, {"TMP", temp}};
  overrides.insert(overrides.end(), variables.begin(), variables.end());
  std::wstring environment = environment_with(overrides);
  const fs::path out_path = scenario.folder() / "suite.out";
  const fs::path err_path = scenario.folder() / "suite.err";
  SuiteRun run;
  {
    const OwnedHandle in = inheritable_file(L"NUL", GENERIC_READ, OPEN_EXISTING);
    const OwnedHandle out = inheritable_file(out_path, GENERIC_WRITE, CREATE_ALWAYS);
    const OwnedHandle err = inheritable_file(err_path, GENERIC_WRITE, CREATE_ALWAYS);
    if (!in || !out || !err) {
      scenario.expect(false, "cannot open the suite's standard files: " +
                                 golden_live::os_error("CreateFileW", ::GetLastError()));
      return run;
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in.get();
    startup.hStdOutput = out.get();
    startup.hStdError = err.get();
    const fs::path suite = path_from_utf8(GOLDEN_LIVE_SUITE);
    std::wstring line = L"\"" + suite.native() + L"\"";
    for (const std::string& argument : arguments) line += L" " + path_from_utf8(argument).native();
    PROCESS_INFORMATION started{};
    const auto start = Clock::now();
    if (!::CreateProcessW(suite.c_str(), line.data(), nullptr, nullptr, TRUE,
                          CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW, environment.data(),
                          nullptr, &startup, &started)) {
      scenario.expect(false, "golden_live did not start: " +
                                 golden_live::os_error("CreateProcessW", ::GetLastError()));
      return run;
    }
    const OwnedHandle process(started.hProcess);
    const OwnedHandle thread(started.hThread);
    while_running(started);
    const bool ended = ::WaitForSingleObject(process.get(), 180'000) == WAIT_OBJECT_0;
    run.took = Clock::now() - start;
    scenario.expect(ended, "golden_live did not end within its time limit");
    if (!ended) ::TerminateProcess(process.get(), 1);
    ::WaitForSingleObject(process.get(), INFINITE);
    DWORD code = 0;
    if (::GetExitCodeProcess(process.get(), &code)) {
      run.result.exit_code = static_cast<std::int32_t>(code);
    }
  }
  run.out = without_carriage_returns(read_file(out_path));
  run.err = without_carriage_returns(read_file(err_path));
  run.report = golden_live_faults::parse_report(run.out);
  return run;
}

// Ctrl-C while the first two cases wait on their tools: the suite stops
// them, kills the tools, removes the sandboxes, says it was interrupted
// and exits with 130.
void ctrl_c_stops_the_run(Scenario& scenario) {
  const fs::path record = scenario.folder() / "record";
  fs::create_directory(record);
  bool ended_in_time = false;
  const auto interrupt = [&](const PROCESS_INFORMATION& started) {
    // Ctrl-C comes once the cases are midway: both tools run.
    const auto give_up = Clock::now() + std::chrono::seconds(60);
    while (recorded_pids(record).size() < 2 && Clock::now() < give_up &&
           ::WaitForSingleObject(started.hProcess, 20) == WAIT_TIMEOUT) {
    }
    scenario.expect(recorded_pids(record).size() == 2, "two tools did not start within a minute");
    // Ctrl-C on the suite's console reaches every process attached to it.
    const AttachedConsole console(scenario, started.dwProcessId);
    if (console && !::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) {
      scenario.expect(false, golden_live::os_error("GenerateConsoleCtrlEvent", ::GetLastError()));
    }
    ended_in_time = ::WaitForSingleObject(started.hProcess, 60'000) == WAIT_OBJECT_0;
  };
  const SuiteRun run = run_suite_on_own_console(scenario, {"--test-threads", "2"},
                                                {{"VESK_BINARY", WINDOWS_FAKE_VESK},
                                                 {"WINDOWS_FAKE_FAULT", "slow"},
                                                 {"WINDOWS_FAKE_RECORD_DIR", path_to_utf8(record)}},
                                                interrupt);

  scenario.expect(ended_in_time && run.result.exit_code == 130,
                  "expected exit status 130 within a minute of Ctrl-C, not " +
                      (ended_in_time ? std::to_string(run.result.exit_code.value_or(-1))
                                     : std::string("no end")) +
                      describe(run));
  scenario.expect(run.out.find("\nresult: 0 passed, 0 failed; interrupted by Ctrl-C: 2 stopped, "
                               "13 not run\n") != std::string::npos,
                  "the summary does not say the run was interrupted by Ctrl-C");
  scenario.expect(run.err.empty(), "golden_live wrote to stderr");
  scenario.expect(recorded_pids(record).size() == 2, "a tool started after Ctrl-C");
  expect_nothing_left(scenario, run, record, std::chrono::seconds(30));
}

// A tool that sends Ctrl-C to every process on its console (group 0), with
// the suite on a console as a user's would be: the event reaches the tool
// itself, never the suite, and the run goes on to pass.
void tool_ctrl_c_never_reaches_the_suite(Scenario& scenario) {
  const fs::path record = scenario.folder() / "record";
  fs::create_directory(record);
  const SuiteRun run = run_suite_on_own_console(scenario, {},
                                                {{"VESK_BINARY", WINDOWS_FAKE_VESK},
                                                 {"WINDOWS_FAKE_FAULT", "ctrl_c@list"},
                                                 {"WINDOWS_FAKE_RECORD_DIR", path_to_utf8(record)}},
                                                [](const PROCESS_INFORMATION&) {});
  scenario.expect(
      names_in(record) == std::vector<std::string>{path_to_utf8(windows_fake::kCtrlCSeen)},
      "the tool's Ctrl-C did not reach the tool itself; recorded: " + joined(names_in(record)) +
          " " + read_file(record / windows_fake::kCtrlCFailed));
  expect_all_passed(scenario, run);
  scenario.expect(run.out.find("interrupted") == std::string::npos,
                  "the run was interrupted" + describe(run));
  expect_nothing_left(scenario, run, record, std::chrono::seconds(120));
}

// ---- the table and the program -----------------------------------------

struct ScenarioRow {
  std::string_view name;
  void (*run)(Scenario&);
};

const ScenarioRow kScenarios[] = {
    {"unicode_temp_folder", unicode_temp_folder},
    {"planted_link_is_removed_as_a_link", planted_link_is_removed_as_a_link},
    {"file_held_open_is_reported", file_held_open_is_reported},
    {"access_violation_in_the_tool", access_violation_in_the_tool},
    {"probe_sees_only_the_sandbox", probe_sees_only_the_sandbox},
    {"tool_that_never_exits_is_killed_at_the_limit", tool_that_never_exits_is_killed_at_the_limit},
    {"process_left_holding_the_streams_is_ended_with_the_tool",
     process_left_holding_the_streams_is_ended_with_the_tool},
    {"read_only_file_linked_from_outside_keeps_its_attribute",
     read_only_file_linked_from_outside_keeps_its_attribute},
    {"deep_tree_left_by_the_tool_is_removed", deep_tree_left_by_the_tool_is_removed},
    {"tool_ctrl_c_never_reaches_the_suite", tool_ctrl_c_never_reaches_the_suite},
    // Last: it leaves this program without a console.
    {"ctrl_c_stops_the_run", ctrl_c_stops_the_run},
};

// Runs one row in a private folder; prints its verdict. True when it passed.
bool run_row(const ScenarioRow& row) {
  std::error_code error;
  auto made = golden_live::create_unique_directory(fs::temp_directory_path(error));
  if (!made) {
    std::cout << "scenario " << row.name << " ... FAILED\n  " << made.error() << "\n";
    return false;
  }
  Scenario scenario(std::move(made).value());
  fs::create_directory(scenario.temp());
  const auto start = Clock::now();
  try {
    row.run(scenario);
  } catch (const std::exception& e) {
    scenario.expect(false, std::string("exception: ") + e.what());
  }
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  if (const auto left = golden_live::remove_tree(scenario.folder())) {
    scenario.expect(false, "the scenario's folder was not removed: " + *left);
  }
  const bool passed = scenario.failures().empty();
  std::cout << "scenario " << row.name << " ... " << (passed ? "ok" : "FAILED") << " ("
            << took.count() << " ms)\n";
  for (const std::string& line : scenario.notes()) std::cout << "  note: " << line << "\n";
  for (const std::string& line : scenario.failures()) std::cout << "  " << line << "\n";
  std::cout.flush();
  return passed;
}

int temp_is_empty() {
  std::error_code error;
  const fs::path temp = fs::temp_directory_path(error);
  const std::vector<std::string> left = names_in(temp);
  std::cout << "%TEMP% (" << path_to_utf8(temp) << ") holds " << joined(left) << "\n";
  return error || !left.empty() ? 1 : 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> names;
  for (int i = 1; i < argc; ++i) names.push_back(golden_live::wide_to_utf8_lossy(argv[i]));
  if (names == std::vector<std::string>{"--temp-is-empty"}) return temp_is_empty();
  if (names == std::vector<std::string>{"--list"}) {
    for (const ScenarioRow& row : kScenarios) std::cout << row.name << "\n";
    return 0;
  }
  int failed = 0, ran = 0;
  for (const ScenarioRow& row : kScenarios) {
    if (!names.empty() && std::find(names.begin(), names.end(), row.name) == names.end()) continue;
    ++ran;
    if (!run_row(row)) ++failed;
  }
  if (ran == 0) {
    std::cout << "no scenario is named so; --list names them\n";
    return 2;
  }
  std::cout << "scenarios: " << ran - failed << " passed, " << failed << " failed\n";
  return failed == 0 ? 0 : 1;
}
