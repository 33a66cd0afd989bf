// The Windows scenarios of `make windows-test`: golden_live run as a black
// box, as the POSIX fault scenarios run it (suite_run.h), against the
// stand-in or against windows_fake_vesk, judged by what it reports, how long
// it took and what it left behind: files in its temporary folder, processes
// whose pids the fake recorded.
//
// With GOLDEN_LIVE_TEMP_ENDS_EMPTY set, the program fails at its end when
// %TEMP% holds anything: make windows-test runs it last, so every sandbox of
// every run before it must be gone by then.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "common/record_format.h"
#include "process/command.h"
#include "sandbox/remove_tree.h"
#include "suite_run.h"
#include "system/environment.h"
#include "system/paths.h"
#include "system/system_error.h"
#include "system/unique_handle-win32.h"
#include "windows_fake_protocol.h"

namespace golden_live_faults {
namespace {

namespace fs = std::filesystem;
using golden_live::path_from_utf8;
using golden_live::path_to_utf8;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Where a scenario's suite run is told about, after each failed check.
std::string describe(const SuiteRun& run) {
  return "\n---- stdout ----\n" + std::string(run.stdout_bytes) + "---- stderr ----\n" +
         std::string(run.stderr_bytes) + "----";
}

// Said alongside the verdict: what this system could not show.
void note(const std::string& line) { std::cout << "  note: " << line << std::endl; }

// The names in `folder`, none when it cannot be listed.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    names.push_back(path_to_utf8(it->path().filename()));
  }
  return names;
}

std::vector<std::string> warnings_in(std::string_view err) {
  std::vector<std::string> warnings;
  for (std::size_t start = 0; start < err.size();) {
    const std::size_t end = std::min(err.find('\n', start), err.size());
    const std::string_view line = err.substr(start, end - start);
    if (line.starts_with("warning: ")) warnings.emplace_back(line);
    start = end + 1;
  }
  return warnings;
}

bool same_path(const fs::path& a, const fs::path& b) {
  const std::wstring x = a.lexically_normal().native(), y = b.lexically_normal().native();
  return ::CompareStringOrdinal(x.data(), static_cast<int>(x.size()), y.data(),
                                static_cast<int>(y.size()), TRUE) == CSTR_EQUAL;
}

// Whether this program runs under wine, whose ntdll says so.
bool under_wine() {
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

std::chrono::milliseconds ms(Clock::duration took) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(took);
}

void expect_all_passed(const SuiteRun& run) {
  EXPECT_FALSE(run.timed_out()) << describe(run);
  EXPECT_EQ(run.exit_code, 0) << describe(run);
  EXPECT_EQ(run.report.passed, case_count()) << describe(run);
  EXPECT_EQ(run.report.failed, 0u) << describe(run);
}

// Expects golden_list_empty alone to have failed; returns its message (empty
// when there is none).
std::string only_list_empty_failed(const SuiteRun& run) {
  EXPECT_EQ(run.exit_code, 1) << describe(run);
  EXPECT_EQ(run.report.passed, case_count() - 1) << describe(run);
  EXPECT_EQ(run.report.failed, 1u) << describe(run);
  const auto outcome = run.report.outcomes.find("golden_list_empty");
  EXPECT_TRUE(outcome != run.report.outcomes.end() && !outcome->second)
      << "golden_list_empty did not fail" << describe(run);
  const auto message = run.report.messages.find("golden_list_empty");
  return message == run.report.messages.end() ? "" : message->second;
}

// One scenario: its folders, and at its end the check that they can all go
// (nothing the run started still holds a file in them).
class WindowsScenario : public testing::Test {
 protected:
  void TearDown() override {
    const std::optional<std::string> left = golden_live::remove_tree(folders.root());
    EXPECT_EQ(left, std::nullopt) << "the scenario's folders were not removed";
  }

  SuiteRun run_suite(const SuiteRunSetup& setup) const {
    return golden_live_faults::run_suite(setup, folders);
  }

  // What every scenario with a misbehaving tool checks: the run ended in
  // time, and left no sandbox and no process the tool started.
  void expect_nothing_left(const SuiteRun& run, std::chrono::seconds within) const {
    EXPECT_LT(run.elapsed, within) << describe(run);
    EXPECT_EQ(folders.leftovers_in_tmp(), std::vector<std::string>{}) << "left in TEMP";
    EXPECT_EQ(folders.processes_left(), std::vector<std::string>{})
        << "processes the tool started still run";
  }

  const ScenarioFolders folders;
};

// ---- the sandbox: what the suite removes, what it leaves, what it shows --

using WindowsSandbox = WindowsScenario;

// The whole suite with TEMP and TMP under a folder whose name the ANSI code
// page cannot show: every case passes and nothing is left there.
TEST_F(WindowsSandbox, UnicodeTempFolderLeavesNothing) {
  const fs::path temp = folders.root() / path_from_utf8("t\xC3\xA9mp \xE2\x9C\x93");
  fs::create_directory(temp);
  const std::string where = path_to_utf8(temp);
  const SuiteRun run =
      run_suite({.vesk_binary = VESK_STANDIN_BINARY,
                 .environment = {{"TEMP", where}, {"TMP", where}, {"TMPDIR", where}}});
  expect_all_passed(run);
  EXPECT_EQ(warnings_in(run.stderr_bytes), std::vector<std::string>{}) << describe(run);
  EXPECT_EQ(names_in(temp), std::vector<std::string>{}) << "left in TEMP";
}

// Makes the tree of the link scenario where the script has not planted one:
// a directory link and a file link, which Windows allows without privilege
// in developer mode. False when the system made no link.
bool plant_links(const fs::path& planted) {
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
  EXPECT_TRUE(made) << "cannot plant a link in " << path_to_utf8(tree)
                    << " (CreateSymbolicLinkW needs developer mode or a privilege)";
  return made;
}

// Links planted in a sandbox-like tree (by make windows-test as Unix links,
// which wine shows as links; named by GOLDEN_LIVE_PLANTED_LINKS), pointing
// at folders and a file outside it, and at nothing: removal leaves every
// target and its contents, empty folders included, and removes the tree.
// Where the system opens a link as its target whatever it is asked (wine),
// the links are left, each counted, and nothing else.
TEST_F(WindowsSandbox, PlantedLinkIsRemovedAsALink) {
  fs::path planted =
      path_from_utf8(golden_live::read_environment_variable("GOLDEN_LIVE_PLANTED_LINKS").value);
  if (planted.empty()) {
    planted = folders.root() / "planted";
    if (!plant_links(planted)) return;
  }
  const fs::path tree = planted / "tree", outside = planted / "outside";
  const std::optional<std::string> left = golden_live::remove_tree(tree);

  EXPECT_EQ(file_contents(outside / "keep.txt"), "keep\n") << "outside keep.txt lost";
  EXPECT_EQ(file_contents(outside / "inner" / "keep_too.txt"), "keep\n")
      << "outside inner/keep_too.txt lost";
  EXPECT_TRUE(fs::is_directory(outside / "empty")) << "the empty outside folder was removed";
  if (!left) {
    EXPECT_FALSE(fs::exists(fs::symlink_status(tree))) << "the tree is still there";
    return;
  }
  note("links left: " + *left);
  EXPECT_TRUE(left->starts_with("a link that this system opens as its target") ||
              left->starts_with("a link to nothing that this system cannot open"))
      << "removal failed otherwise: " << *left;
  // Every link this system lists is counted: the first named, the others
  // as a number. (Wine lists no link to nothing: `dangling` is not seen.)
  std::vector<std::string> top = names_in(tree);
  const std::vector<std::string> below = names_in(tree / "sub");
  std::erase(top, "dangling");
  EXPECT_EQ(top, (std::vector<std::string>{"sub", "to_empty", "to_file", "to_outside"}))
      << "left besides the links";
  EXPECT_EQ(below, std::vector<std::string>{"to_inner"}) << "left in sub besides the link";
  const std::size_t links = names_in(tree).size() - 1 + below.size();
  EXPECT_TRUE(left->ends_with("; and " + std::to_string(links - 1) + " more entries"))
      << "not each of the " << links << " links counted: " << *left;
}

// TEMP so long that a sandbox home in it leaves no room within MAX_PATH
// for the paths a case may name: the run is refused before any case, with
// one line naming the folder, and nothing is made there.
TEST_F(WindowsSandbox, TempTooLongIsRefusedBeforeAnyCase) {
  fs::path temp = folders.root();
  while (temp.native().size() < 230) temp /= L"a_long_temporary_folder";
  fs::create_directories(temp);
  const std::string where = path_to_utf8(temp);
  const SuiteRun run =
      run_suite({.vesk_binary = VESK_STANDIN_BINARY,
                 .environment = {{"TEMP", where}, {"TMP", where}, {"TMPDIR", where}}});
  EXPECT_EQ(run.exit_code, 2) << describe(run);
  EXPECT_TRUE(run.stderr_bytes.starts_with("golden_live: the sandbox homes' folder " + where +
                                           " is " + std::to_string(temp.native().size()) +
                                           " characters long; at most "))
      << describe(run);
  EXPECT_EQ(std::count(run.stderr_bytes.begin(), run.stderr_bytes.end(), '\n'), 1) << describe(run);
  EXPECT_EQ(run.stdout_bytes.find("running "), std::string::npos) << "a case ran" << describe(run);
  EXPECT_EQ(names_in(temp), std::vector<std::string>{}) << "made in TEMP";
}

// Case files Windows could not run as written: a fixture named NUL (a
// device, into which the fixture would vanish), and a working directory
// whose path beneath the home is too long to fit within MAX_PATH (where the
// tool would start in another folder): each is refused before any case,
// with its place.
TEST_F(WindowsSandbox, CaseFilePathsWindowsCannotUseAreRefusedWithTheirPlace) {
  std::string long_cwd = "repo";
  while (long_cwd.size() < 200) long_cwd += "/a_deep_working_directory";
  const struct {
    std::string text, said;
  } files[] = {
      {"args = [\"list\"]\n[[fixture]]\npath = \"repo/NUL\"\ntext = \"x\"\n",
       "case.toml:3:8: 'path' = \"repo/NUL\": 'NUL' is a device name on Windows"},
      {"args = [\"list\"]\ncwd = \"" + long_cwd + "\"\n",
       "case.toml:2:7: 'cwd' = \"" + long_cwd + "\": the path is " +
           std::to_string(long_cwd.size()) + " bytes long; at most 100"},
  };
  for (const auto& file : files) {
    SCOPED_TRACE(file.text);
    const fs::path root = folders.root() / "project";
    const fs::path cases = root / "tests" / "golden" / "live" / "cases";
    fs::create_directories(cases);
    std::ofstream(cases / "case.toml") << file.text;
    const SuiteRun run = run_suite(
        {.arguments = {"--project-root", path_to_utf8(root)}, .vesk_binary = VESK_STANDIN_BINARY});
    EXPECT_EQ(run.exit_code, 2) << describe(run);
    EXPECT_TRUE(run.stderr_bytes.starts_with("error: ")) << describe(run);
    EXPECT_NE(run.stderr_bytes.find(file.said), std::string::npos) << describe(run);
    EXPECT_EQ(run.stdout_bytes.find("running "), std::string::npos)
        << "a case ran" << describe(run);
    EXPECT_EQ(folders.leftovers_in_tmp(), std::vector<std::string>{}) << "left in TEMP";
  }
}

// A process (an indexer, an antivirus; here this program) holds a sandbox
// file open past the tool's end: the suite waits a moment, then says which
// sandbox it left and why, and every verdict stands.
TEST_F(WindowsSandbox, FileHeldOpenIsReported) {
  const fs::path record = folders.record();
  std::atomic<bool> suite_ended{false};
  fs::path home;
  std::thread holder([&] {
    const auto give_up = Clock::now() + 60s;
    std::error_code ignored;
    while (!fs::exists(record / "held.home", ignored)) {
      if (suite_ended || Clock::now() > give_up) return;
      std::this_thread::sleep_for(10ms);
    }
    try {
      home = path_from_utf8(file_contents(record / "held.home"));
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
      return;
    }
    // No sharing at all: nobody may delete the file while this is open.
    const golden_live::UniqueHandle held(::CreateFileW((home / "held.txt").c_str(), GENERIC_READ, 0,
                                                       nullptr, OPEN_EXISTING,
                                                       FILE_ATTRIBUTE_NORMAL, nullptr));
    std::ofstream(record / "held.ready") << "ready\n";
    while (!suite_ended) std::this_thread::sleep_for(10ms);
  });
  const SuiteRun run = run_suite({.fault = "hold_open@list"});
  suite_ended = true;
  holder.join();

  expect_all_passed(run);
  ASSERT_FALSE(home.empty()) << "the tool never named its home";
  const std::string expected =
      "warning: golden_list_empty: sandbox " + path_to_utf8(home) +
      " was not removed: " + golden_live::os_error("CreateFileW", ERROR_SHARING_VIOLATION) + " (" +
      path_to_utf8(home / "held.txt") + ")";
  EXPECT_EQ(warnings_in(run.stderr_bytes), std::vector<std::string>{expected}) << describe(run);
  EXPECT_EQ(folders.leftovers_in_tmp(), std::vector{path_to_utf8(home.filename())})
      << "left in TEMP";
  // The wait is brief: the run is not much longer than one without the hold.
  EXPECT_LT(run.elapsed, 60s) << "the run took over a minute";
  const std::optional<std::string> still = golden_live::remove_tree(home);
  EXPECT_EQ(still, std::nullopt) << "once released, the sandbox still cannot go";
}

// A sandbox of a run that was killed, which the start-up sweep cannot
// remove since a process holds a file in it: every run names it once, in
// its header, and goes on to pass.
TEST_F(WindowsSandbox, AbandonedSandboxThatCannotGoIsNamedOnceARun) {
  // No process has this id: wine's and Windows's ids are far smaller.
  const fs::path abandoned = folders.tmp() / "golden_live-999999-0123456789abcdef";
  fs::create_directories(abandoned);
  const fs::path held_file = abandoned / "held.txt";
  std::ofstream(held_file) << "held\n";
  const golden_live::UniqueHandle held(::CreateFileW(
      held_file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(held) << golden_live::os_error("CreateFileW", ::GetLastError());
  const std::string line =
      "cannot remove a sandbox left by an earlier run that was killed: " + path_to_utf8(abandoned) +
      ": ";
  for (int run_number = 1; run_number <= 2; ++run_number) {
    SCOPED_TRACE("run " + std::to_string(run_number));
    const SuiteRun run = run_suite({.vesk_binary = VESK_STANDIN_BINARY});
    expect_all_passed(run);
    const std::size_t first = run.stdout_bytes.find(line);
    EXPECT_NE(first, std::string::npos) << describe(run);
    EXPECT_EQ(run.stdout_bytes.find(line, first + 1), std::string::npos)
        << "named more than once" << describe(run);
  }
}

// `--junit NUL` discards the report, as `--junit /dev/null` does on Linux:
// the run passes with exit 0, and no file named NUL is made anywhere.
TEST_F(WindowsSandbox, JunitToNulDiscardsTheReport) {
  const SuiteRun run =
      run_suite({.arguments = {"--junit", "NUL"}, .vesk_binary = VESK_STANDIN_BINARY});
  expect_all_passed(run);
  EXPECT_EQ(run.stderr_bytes, "") << describe(run);
  EXPECT_EQ(names_in(folders.cwd()), std::vector<std::string>{}) << "made in its folder";
}

// A tool that records what it sees: its profile folders, temporary folders
// and working directory all lie in its own sandbox home, the temporary
// folder exists, and it inherited an error mode that opens no dialogs.
TEST_F(WindowsSandbox, ToolSeesOnlyItsSandbox) {
  if (under_wine()) note("wine passes no error mode on to a child: not checked");
  const SuiteRun run = run_suite({.fault = "probe"});
  expect_all_passed(run);
  const std::vector<std::string> records = names_in(folders.record());
  EXPECT_EQ(records.size(), case_count()) << "one record for each case";
  for (const std::string& name : records) {
    SCOPED_TRACE(name);
    const std::optional<std::map<std::string, std::string>> record =
        parse_record(file_contents(folders.record() / path_from_utf8(name)));
    ASSERT_TRUE(record) << "not a record";
    const auto seen = [&](const std::string& key) {
      const auto found = record->find(key);
      return found == record->end() ? std::string() : found->second;
    };
    const fs::path home = path_from_utf8(seen("HOME"));
    EXPECT_TRUE(same_path(home.parent_path(), folders.tmp()))
        << "HOME " << seen("HOME") << " is not a sandbox in the suite's TEMP";
    const std::pair<std::string, fs::path> expected[] = {
        {"USERPROFILE", home},
        {"APPDATA", home / "AppData" / "Roaming"},
        {"LOCALAPPDATA", home / "AppData" / "Local"},
        {"TEMP", home / "AppData" / "Local" / "Temp"},
        {"TMP", home / "AppData" / "Local" / "Temp"},
        {"TMPDIR", home / "AppData" / "Local" / "Temp"},
    };
    for (const auto& [variable, where] : expected) {
      EXPECT_TRUE(same_path(path_from_utf8(seen(variable)), where))
          << variable << " is " << seen(variable) << ", not " << path_to_utf8(where);
    }
    const fs::path cwd = path_from_utf8(seen("cwd"));
    EXPECT_TRUE(same_path(cwd, home) || same_path(cwd, home / "repo"))
        << "working directory " << seen("cwd") << " is outside the sandbox";
    EXPECT_EQ(seen("temp_is_directory"), "yes") << "TEMP does not exist";
    constexpr unsigned long kNoDialogs = SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX;
    const unsigned long mode = std::stoul("0" + seen("error_mode"));
    EXPECT_TRUE((mode & kNoDialogs) == kNoDialogs || under_wine())
        << "the tool's error mode " << seen("error_mode")
        << " lets the system show it error dialogs";
  }
}

// The attributes and link count of the file at `path`; none when it cannot
// be opened.
std::optional<BY_HANDLE_FILE_INFORMATION> file_information(const fs::path& path) {
  const golden_live::UniqueHandle file(::CreateFileW(
      path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!file || !::GetFileInformationByHandle(file.get(), &info)) return std::nullopt;
  return info;
}

// Whether this system deletes a read-only file as it is
// (FILE_DISPOSITION_FLAG_IGNORE_READONLY_ATTRIBUTE: Windows 10 1809 and
// later; not wine), tried on a file of the scenario's own.
bool deletes_read_only_files(const fs::path& folder) {
  const fs::path path = folder / "read_only_probe.txt";
  std::ofstream(path, std::ios::binary) << "probe\n";
  ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY);
  const golden_live::UniqueHandle file(
      ::CreateFileW(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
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
TEST_F(WindowsSandbox, ReadOnlyFileLinkedFromOutsideKeepsItsAttribute) {
  const fs::path outside = folders.outside() / windows_fake::kReadOnlyOutside;
  std::ofstream(outside, std::ios::binary) << "outside\n";
  ASSERT_NE(::SetFileAttributesW(outside.c_str(), FILE_ATTRIBUTE_READONLY), 0)
      << golden_live::os_error("SetFileAttributesW", ::GetLastError());
  const bool deletes_as_it_is = deletes_read_only_files(folders.root());
  const SuiteRun run = run_suite({.fault = "read_only_link@list"});
  expect_all_passed(run);
  const auto info = file_information(outside);
  EXPECT_TRUE(info && (info->dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0)
      << "the outside file lost its read-only attribute";
  EXPECT_EQ(file_contents(outside), "outside\n") << "the outside file changed";
  if (deletes_as_it_is) {
    EXPECT_EQ(warnings_in(run.stderr_bytes), std::vector<std::string>{}) << describe(run);
    EXPECT_EQ(folders.leftovers_in_tmp(), std::vector<std::string>{}) << "left in TEMP";
    EXPECT_EQ(info ? info->nNumberOfLinks : 0, 1u) << "links of the outside file after the run";
    return;
  }
  note("this system cannot delete a read-only file as it is: the link is left");
  const std::vector<std::string> left = folders.leftovers_in_tmp();
  ASSERT_EQ(left.size(), 1u) << "left in TEMP";
  const fs::path home = folders.tmp() / path_from_utf8(left.front());
  const std::string expected =
      "warning: golden_list_empty: sandbox " + path_to_utf8(home) +
      " was not removed: read-only, and its attribute is shared with 1 other link(s), which may "
      "lie outside; left unchanged (" +
      path_to_utf8(home / "linked_from_outside.txt") + ")";
  EXPECT_EQ(warnings_in(run.stderr_bytes), std::vector<std::string>{expected}) << describe(run);
  EXPECT_EQ(names_in(home), std::vector<std::string>{"linked_from_outside.txt"})
      << "left in the sandbox besides the link";
  // The scenario's own clean-up, now that the run is judged: the bit goes
  // from both names, the sandbox with it.
  ::SetFileAttributesW(outside.c_str(), FILE_ATTRIBUTE_NORMAL);
  const std::optional<std::string> still = golden_live::remove_tree(home);
  EXPECT_EQ(still, std::nullopt) << "the sandbox cannot be removed";
}

// A tool that leaves a tree of kDeepTreeLevels folders in its home, whose
// deepest path is far longer than MAX_PATH: the sandbox goes all the same.
TEST_F(WindowsSandbox, DeepTreeLeftByTheToolIsRemoved) {
  const SuiteRun run = run_suite({.fault = "deep_tree@list"});
  expect_all_passed(run);
  const fs::path made_record = folders.record() / windows_fake::kDeepTreeMade;
  ASSERT_TRUE(fs::exists(made_record)) << "the tool did not make its deep tree" << describe(run);
  const std::string made = file_contents(made_record);
  EXPECT_TRUE(!made.empty() && std::stoul(made) > 1000)
      << "the tool did not make its deep tree; deepest path length: [" << made << "]";
  EXPECT_EQ(warnings_in(run.stderr_bytes), std::vector<std::string>{}) << describe(run);
  EXPECT_EQ(folders.leftovers_in_tmp(), std::vector<std::string>{}) << "left in TEMP";
}

// ---- the tool's processes: how it ends, and what it leaves running -------

using WindowsContainment = WindowsScenario;

// A tool that dies of an access violation: the run reports exit code
// 0xC0000005 and exactly the bytes it wrote; in the suite, its case fails
// on that code, the others pass, and its sandbox goes.
TEST_F(WindowsContainment, AccessViolationInTheToolFailsItsCase) {
  const auto outcome = golden_live::Command(FAKE_VESK_BINARY)
                           .args({"live", "list"})
                           .env("FAKE_VESK_FAULT", "crash@list")
                           .timeout(1min)
                           .run();
  ASSERT_TRUE(outcome) << "windows_fake_vesk did not start: " << outcome.error();
  EXPECT_EQ(outcome->exit_code, static_cast<std::int32_t>(0xC0000005));
  EXPECT_EQ(outcome->stdout_bytes, windows_fake::kCrashOutput);

  const SuiteRun run = run_suite({.fault = "crash@list"});
  const std::string message = only_list_empty_failed(run);
  EXPECT_NE(message.find("-1073741819"), std::string::npos)
      << "the failure does not show the exit code -1073741819 (0xC0000005):\n"
      << message;
  EXPECT_NE(message.find("\n  the tool crashed: exception 0xC0000005 (access violation)"),
            std::string::npos)
      << "the failure does not name the crash:\n"
      << message;
  EXPECT_EQ(folders.leftovers_in_tmp(), std::vector<std::string>{}) << "left in TEMP";
}

// --keep-failed on Windows: the report names rerun.cmd, which cmd.exe runs
// as the case ran the tool, crash and all.
TEST_F(WindowsContainment, KeptCaseNamesARerunCmdThatRunsTheTool) {
  const SuiteRun run = run_suite({.arguments = {"--keep-failed"}, .fault = "crash@list"});
  only_list_empty_failed(run);
  const std::string said = "run the tool again by hand as the case ran it: ";
  const std::size_t at = run.stdout_bytes.find(said);
  ASSERT_NE(at, std::string::npos) << describe(run);
  const std::size_t end = run.stdout_bytes.find('\n', at);
  const fs::path script = path_from_utf8(
      std::string_view(run.stdout_bytes).substr(at + said.size(), end - at - said.size()));
  EXPECT_EQ(path_to_utf8(script.filename()), "rerun.cmd") << describe(run);
  EXPECT_TRUE(fs::exists(script.parent_path() / "rerun.sh")) << "no rerun.sh beside it";

  const std::string comspec = golden_live::read_environment_variable("ComSpec").value;
  const auto rerun = golden_live::Command(comspec)
                         .args({"/d", "/c", path_to_utf8(script)})
                         .env("FAKE_VESK_FAULT", "crash@list")
                         .timeout(1min)
                         .run();
  ASSERT_TRUE(rerun) << rerun.error();
  EXPECT_EQ(rerun->stdout_bytes, windows_fake::kCrashOutput);
  EXPECT_EQ(rerun->exit_code, static_cast<std::int32_t>(0xC0000005))
      << std::string_view(rerun->stderr_bytes);
}

// A tool that never exits, under --timeout 2: its case fails after the
// limit, naming it and showing what the tool printed; the others pass, and
// the tool is killed.
TEST_F(WindowsContainment, ToolThatNeverExitsIsKilledAtTheLimit) {
  const SuiteRun run = run_suite({.arguments = {"--timeout", "2"}, .fault = "never_exits@list"});
  const std::string message = only_list_empty_failed(run);
  for (const std::string_view fragment :
       {"the tool did not finish within the time limit of 2 s (--timeout), so it was killed with "
        "every process it started",
        "stdout so far: \"partial stdout\\n\" (15 bytes)",
        "stderr so far: \"partial stderr\\n\" (15 bytes)"}) {
    EXPECT_NE(message.find(fragment), std::string::npos)
        << "the failure does not say " << fragment << ":\n"
        << message;
  }
  EXPECT_GE(run.elapsed, 2s) << "the limit was not waited out";
  EXPECT_EQ(windows_fake::recorded_pids(folders.record()).size(), 1u)
      << "tools that never exited, not 1";
  expect_nothing_left(run, 30s);
}

// A tool that leaves a process holding its stdout and stderr: the job ends
// that process when the tool exits, so the streams close at once, with no
// grace period waited out, and every case passes.
TEST_F(WindowsContainment, ProcessLeftHoldingTheStreamsIsEndedWithTheTool) {
  const SuiteRun run = run_suite({.fault = "linger@list"});
  expect_all_passed(run);
  EXPECT_EQ(warnings_in(run.stderr_bytes), std::vector<std::string>{}) << describe(run);
  EXPECT_EQ(windows_fake::recorded_pids(folders.record()).size(), 1u)
      << "lingering processes started, not 1" << describe(run);
  EXPECT_NE(run.stdout_bytes.find("    the tool left 1 process running when it ended; killed\n"),
            std::string::npos)
      << "the case does not note the process its job ended" << describe(run);
  expect_nothing_left(run, 30s);
}

// ---- the suite itself, out of the tool's reach ----------------------------

// What the tool recorded of `attempt`: "reached", "refused: <error>", or
// "not tried".
std::string attempt_outcome(const fs::path& record, const wchar_t* attempt) {
  const fs::path reached = record / (std::wstring(attempt) + windows_fake::kReached);
  const fs::path refused = record / (std::wstring(attempt) + windows_fake::kRefused);
  if (fs::exists(reached)) return "reached";
  if (fs::exists(refused)) return "refused: " + file_contents(refused);
  return "not tried";
}

using WindowsSuiteOutOfReach = WindowsScenario;

// A tool that opens the suite's process to start a child there (outside
// the tool's job, inheriting the suite's handles), or to end it with
// status 0: the system refuses it the suite's process, and the run goes on
// to pass in full, in time, leaving nothing.
TEST_F(WindowsSuiteOutOfReach, ToolCannotActOnTheSuitesProcess) {
  const struct {
    const char* fault;
    const wchar_t* attempt;
  } attacks[] = {{"reparent@list", windows_fake::kReparent},
                 {"terminate_suite@list", windows_fake::kTerminateSuite}};
  for (const auto& attack : attacks) {
    SCOPED_TRACE(attack.fault);
    const SuiteRun run = run_suite({.fault = attack.fault});
    const std::string outcome = attempt_outcome(folders.record(), attack.attempt);
    EXPECT_EQ(outcome, "refused: " + golden_live::os_error("OpenProcess", ERROR_ACCESS_DENIED))
        << describe(run);
    expect_all_passed(run);
    EXPECT_EQ(windows_fake::recorded_pids(folders.record()), std::vector<unsigned long>{})
        << "a child started under the suite";
    expect_nothing_left(run, 60s);
    for (const std::string& name : names_in(folders.record())) {
      fs::remove(folders.record() / path_from_utf8(name));
    }
  }
}

// A tool that, as the owner of the suite's process, rewrites its access
// list and then ends it with status 0. Windows takes the owner's right to
// rewrite it away (OWNER RIGHTS), and the run passes; wine does not, and
// there the suite ends without its summary, which is what the test of
// golden_live_add_tests then fails on (make windows-test checks that too).
TEST_F(WindowsSuiteOutOfReach, SuiteSeizedByItsOwnerEndsWithoutASummary) {
  const SuiteRun run = run_suite({.fault = "seize_suite@list"});
  const std::string outcome = attempt_outcome(folders.record(), windows_fake::kSeizeSuite);
  if (outcome.starts_with("refused: ")) {
    expect_all_passed(run);
  } else {
    ASSERT_EQ(outcome, "reached") << describe(run);
    note("this system lets the owner rewrite the suite's access list: the tool ended it");
    EXPECT_EQ(run.exit_code, 0) << describe(run);
    EXPECT_EQ(run.stdout_bytes.find("\nresult: "), std::string::npos)
        << "a summary after the suite was ended" << describe(run);
  }
  EXPECT_EQ(folders.processes_left(), std::vector<std::string>{})
      << "processes the tool started still run";
}

// ---- the console: Ctrl-C from the user, and from a tool ------------------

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
golden_live::UniqueHandle inheritable_file(const fs::path& path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
  return golden_live::UniqueHandle(::CreateFileW(path.c_str(), access,
                                                 FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                                 disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
}

BOOL WINAPI survive_console_event(DWORD) { return TRUE; }

// This program on the console another process runs in, for as long as it
// lives; it survives the console's events meanwhile. Attaching replaces
// the standard handles with the console's, and detaching closes those
// handles: this program keeps its own throughout.
class AttachedConsole {
 public:
  explicit AttachedConsole(DWORD pid) {
    ::SetConsoleCtrlHandler(&survive_console_event, TRUE);
    ::FreeConsole();
    attached_ = ::AttachConsole(pid) != FALSE;
    EXPECT_TRUE(attached_) << golden_live::os_error("AttachConsole", ::GetLastError());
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

class WindowsConsole : public WindowsScenario {
 protected:
  // Runs golden_live once with the variables run_suite gives it (a correct
  // tool but for `fault`), but on a console of its own, without a window
  // (which Command cannot start): there Ctrl-C reaches it and the processes
  // on its console as a user's Ctrl-C would. Its output goes into files.
  // `while_running` gets the started process and may wait for its end; the
  // run is ended after kSuiteTimeLimit in all.
  SuiteRun run_suite_on_own_console(
      const std::vector<std::string>& arguments, const std::string& fault,
      const std::function<void(const PROCESS_INFORMATION&)>& while_running) const {
    const std::string temp = path_to_utf8(folders.tmp());
    std::wstring environment =
        environment_with({{"TEMP", temp},
                          {"TMP", temp},
                          {"TMPDIR", temp},
                          {"VESK_BINARY", FAKE_VESK_BINARY},
                          {"FAKE_VESK_FAULT", fault},
                          {"FAKE_VESK_RECORD_DIR", path_to_utf8(folders.record())},
                          {"FAKE_VESK_OUTSIDE", path_to_utf8(folders.outside())}});
    const fs::path out_path = folders.root() / "suite.out";
    const fs::path err_path = folders.root() / "suite.err";
    SuiteRun run;
    {
      const golden_live::UniqueHandle in = inheritable_file(L"NUL", GENERIC_READ, OPEN_EXISTING);
      const golden_live::UniqueHandle out =
          inheritable_file(out_path, GENERIC_WRITE, CREATE_ALWAYS);
      const golden_live::UniqueHandle err =
          inheritable_file(err_path, GENERIC_WRITE, CREATE_ALWAYS);
      if (!in || !out || !err) {
        ADD_FAILURE() << "cannot open the suite's standard files: "
                      << golden_live::os_error("CreateFileW", ::GetLastError());
        return run;
      }
      STARTUPINFOW startup{};
      startup.cb = sizeof(startup);
      startup.dwFlags = STARTF_USESTDHANDLES;
      startup.hStdInput = in.get();
      startup.hStdOutput = out.get();
      startup.hStdError = err.get();
      const fs::path suite = path_from_utf8(GOLDEN_LIVE_BINARY);
      std::wstring line = L"\"" + suite.native() + L"\"";
      for (const std::string& argument : arguments)
        line += L" " + path_from_utf8(argument).native();
      PROCESS_INFORMATION started{};
      const auto start = Clock::now();
      if (!::CreateProcessW(suite.c_str(), line.data(), nullptr, nullptr, TRUE,
                            CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW, environment.data(),
                            folders.cwd().c_str(), &startup, &started)) {
        ADD_FAILURE() << "golden_live did not start: "
                      << golden_live::os_error("CreateProcessW", ::GetLastError());
        return run;
      }
      const golden_live::UniqueHandle process(started.hProcess);
      const golden_live::UniqueHandle thread(started.hThread);
      while_running(started);
      const auto limit = std::chrono::duration_cast<std::chrono::milliseconds>(kSuiteTimeLimit);
      const bool ended =
          ::WaitForSingleObject(process.get(), static_cast<DWORD>(limit.count())) == WAIT_OBJECT_0;
      run.elapsed = ms(Clock::now() - start);
      if (!ended) run.end = golden_live::RunEnd::timed_out;
      EXPECT_TRUE(ended) << "golden_live did not end within its time limit";
      if (!ended) ::TerminateProcess(process.get(), 1);
      ::WaitForSingleObject(process.get(), INFINITE);
      DWORD code = 0;
      if (::GetExitCodeProcess(process.get(), &code)) {
        run.exit_code = static_cast<std::int32_t>(code);
      }
    }
    const auto without_carriage_returns = [](std::string text) {
      std::erase(text, '\r');
      return text;
    };
    run.stdout_bytes = without_carriage_returns(file_contents(out_path));
    run.stderr_bytes = without_carriage_returns(file_contents(err_path));
    run.report = parse_report(run.stdout_bytes);
    return run;
  }
};

// A tool that sends Ctrl-C to every process on its console (group 0), with
// the suite on a console as a user's would be: the event reaches the tool
// itself, never the suite, and the run goes on to pass.
TEST_F(WindowsConsole, ToolCtrlCNeverReachesTheSuite) {
  const SuiteRun run =
      run_suite_on_own_console({}, "ctrl_c@list", [](const PROCESS_INFORMATION&) {});
  const fs::path failed = folders.record() / windows_fake::kCtrlCFailed;
  EXPECT_EQ(names_in(folders.record()),
            std::vector<std::string>{path_to_utf8(windows_fake::kCtrlCSeen)})
      << "the tool's Ctrl-C did not reach the tool itself; "
      << (fs::exists(failed) ? file_contents(failed) : "it says nothing of a failure");
  expect_all_passed(run);
  EXPECT_EQ(std::string_view(run.stdout_bytes).find("interrupted"), std::string::npos)
      << "the run was interrupted" << describe(run);
  expect_nothing_left(run, 120s);
}

// A tool that leaves its console for the suite's and sends Ctrl-C there:
// where the system lets it (wine does), the suite sees a process of its own
// job on its console, ignores the event and says so; the run passes.
TEST_F(WindowsConsole, ToolOnTheSuitesConsoleCannotInterruptIt) {
  const SuiteRun run =
      run_suite_on_own_console({}, "attach_console@list", [](const PROCESS_INFORMATION&) {});
  const std::string outcome = attempt_outcome(folders.record(), windows_fake::kAttachConsole);
  expect_all_passed(run);
  EXPECT_EQ(std::string_view(run.stdout_bytes).find("interrupted"), std::string::npos)
      << "the run was interrupted" << describe(run);
  if (outcome == "reached") {
    EXPECT_EQ(run.stderr_bytes,
              "golden_live: ignored a Ctrl-C while a tool's process was on this console\n")
        << describe(run);
  } else {
    note("the tool could not send Ctrl-C on the suite's console: " + outcome);
  }
  expect_nothing_left(run, 120s);
}

// Ctrl-C while the first two cases wait on their tools: the suite stops
// them, kills the tools, removes the sandboxes, says it was interrupted
// and exits with 130. Last of all: it leaves this program without a console.
TEST_F(WindowsConsole, CtrlCStopsTheRun) {
  bool ended_in_time = false;
  const auto interrupt = [&](const PROCESS_INFORMATION& started) {
    // Ctrl-C comes once the cases are midway: both tools run.
    const auto give_up = Clock::now() + 60s;
    while (windows_fake::recorded_pids(folders.record()).size() < 2 && Clock::now() < give_up &&
           ::WaitForSingleObject(started.hProcess, 20) == WAIT_TIMEOUT) {
    }
    EXPECT_EQ(windows_fake::recorded_pids(folders.record()).size(), 2u)
        << "two tools did not start within a minute";
    // Ctrl-C on the suite's console reaches every process attached to it.
    const AttachedConsole console(started.dwProcessId);
    if (console && !::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) {
      ADD_FAILURE() << golden_live::os_error("GenerateConsoleCtrlEvent", ::GetLastError());
    }
    ended_in_time = ::WaitForSingleObject(started.hProcess, 60'000) == WAIT_OBJECT_0;
  };
  const SuiteRun run = run_suite_on_own_console({"--test-threads", "2"}, "slow", interrupt);

  EXPECT_TRUE(ended_in_time) << "no end within a minute of Ctrl-C" << describe(run);
  EXPECT_EQ(run.exit_code, 130) << describe(run);
  const std::string summary = "\nresult: 0 passed, 0 failed; interrupted by Ctrl-C: 2 stopped, " +
                              std::to_string(case_count() - 2) + " not run\n";
  EXPECT_NE(std::string_view(run.stdout_bytes).find(summary), std::string::npos)
      << "the summary does not say the run was interrupted by Ctrl-C" << describe(run);
  EXPECT_EQ(run.stderr_bytes,
            "golden_live: Ctrl-C: stopping the run; removing 2 sandboxes (interrupt again to exit "
            "at once)\n")
      << "golden_live's stderr";
  EXPECT_EQ(windows_fake::recorded_pids(folders.record()).size(), 2u)
      << "a tool started after Ctrl-C";
  expect_nothing_left(run, 30s);
}

// make windows-test's last check (GOLDEN_LIVE_TEMP_ENDS_EMPTY): once this
// program is done, %TEMP% holds nothing, left by it or by any run before.
class TempEndsEmpty : public testing::Environment {
 public:
  void TearDown() override {
    if (golden_live::read_environment_variable("GOLDEN_LIVE_TEMP_ENDS_EMPTY").value.empty()) {
      return;
    }
    std::error_code error;
    const fs::path temp = fs::temp_directory_path(error);
    ASSERT_FALSE(error) << "no %TEMP%: " << error.message();
    EXPECT_EQ(names_in(temp), std::vector<std::string>{})
        << "%TEMP% (" << path_to_utf8(temp) << ") is not empty";
  }
};

[[maybe_unused]] testing::Environment* const temp_ends_empty =
    testing::AddGlobalTestEnvironment(new TempEndsEmpty);

}  // namespace
}  // namespace golden_live_faults
