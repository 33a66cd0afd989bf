// --bless from outside. A second build of the suite reads its golden files
// from a scratch project (BLESS_SCRATCH_PROJECT); each test fills it with
// copies of the project's golden files, changes them as it needs, runs that
// build with the stand-in or with fake_vesk, and checks every golden file
// afterwards: which were rewritten, to which bytes, and that the others kept
// their bytes and their inode (they were not even written).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/large_output.h"
#include "suite_run.h"
#include "test_support/file_contents.h"

extern char** environ;

namespace golden_live_faults {
namespace {

namespace fs = std::filesystem;

using test_support::file_contents;

/// A golden file's bytes and the inode that holds them.
struct FileState {
  std::string bytes;
  ino_t inode = 0;
  bool operator==(const FileState&) const = default;
};

/// The scratch project: `tests/golden/live` filled with copies of the
/// project's golden files while the test runs, removed afterwards.
class ScratchProject {
 public:
  ScratchProject() {
    fs::remove_all(root());
    fs::create_directories(golden());
    for (const fs::directory_entry& entry : fs::directory_iterator(FAULTS_GOLDEN_DIR)) {
      fs::copy_file(entry.path(), golden() / entry.path().filename());
    }
  }
  ScratchProject(const ScratchProject&) = delete;
  ScratchProject& operator=(const ScratchProject&) = delete;
  ~ScratchProject() {
    std::error_code ignored;
    fs::remove_all(root(), ignored);
  }

  static fs::path root() { return BLESS_SCRATCH_PROJECT; }
  static fs::path golden() { return root() / "tests" / "golden" / "live"; }

  /// The project's own golden file `name`, as shipped.
  static std::string original(const std::string& name) {
    return file_contents(fs::path(FAULTS_GOLDEN_DIR) / name);
  }

  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream(golden() / name, std::ios::binary | std::ios::trunc) << bytes;
  }
  void remove(const std::string& name) const { fs::remove(golden() / name); }
  std::string read(const std::string& name) const { return file_contents(golden() / name); }

  /// Every entry of the golden directory, hidden ones included.
  std::map<std::string, FileState> files() const {
    std::map<std::string, FileState> out;
    for (const fs::directory_entry& entry : fs::directory_iterator(golden())) {
      struct stat status {};
      ::stat(entry.path().c_str(), &status);
      out[entry.path().filename().string()] = {file_contents(entry.path()), status.st_ino};
    }
    return out;
  }
};

/// `before` and `after` agree on every file but those in `changed`.
void expect_untouched_except(const std::map<std::string, FileState>& before,
                             const std::map<std::string, FileState>& after,
                             const std::set<std::string>& changed) {
  std::set<std::string> names_before, names_after;
  for (const auto& [name, state] : before) names_before.insert(name);
  for (const auto& [name, state] : after) names_after.insert(name);
  EXPECT_EQ(names_after, names_before) << "a golden file was created or deleted";
  for (const auto& [name, state] : before) {
    if (changed.count(name) || !after.count(name)) continue;
    EXPECT_EQ(after.at(name).bytes, state.bytes) << name;
    EXPECT_EQ(after.at(name).inode, state.inode) << name << " was rewritten";
  }
}

SuiteRun run_scratch_suite(std::vector<std::string> arguments, std::string vesk_binary,
                           std::string fault, const ScenarioFolders& folders) {
  return run_suite({.arguments = std::move(arguments),
                    .suite_binary = GOLDEN_LIVE_SCRATCH_BINARY,
                    .vesk_binary = std::move(vesk_binary),
                    .fault = std::move(fault)},
                   folders);
}

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

// Under --retries, --bless acts on the last try alone: a first try that
// failed (exit 77) blesses nothing, and its case is flaky; a golden file
// that is out of date fails every try before the last, which rewrites it,
// and its case passes.
TEST(Bless, OnlyTheLastTryBlesses) {
  const ScratchProject project;
  project.write("pulse_wait_too_short.exitcode", "7\n");
  const auto before = project.files();

  const ScenarioFolders folders;
  const SuiteRun run = run_scratch_suite({"--bless", "--retries", "1"}, FAKE_VESK_BINARY,
                                         "fail_first_try@list_empty", folders);
  EXPECT_EQ(run.exit_code, 0) << run.stdout_bytes << run.stderr_bytes;
  EXPECT_TRUE(
      contains(run.stdout_bytes, "test golden_list_empty ... FLAKY (passed on try 2 of 2)\n"))
      << run.stdout_bytes;
  EXPECT_TRUE(contains(run.stdout_bytes,
                       "test golden_pulse_wait_too_short ... ok\nblessed "
                       "tests/golden/live/pulse_wait_too_short.exitcode (2 \u2192 2 bytes)\n"))
      << run.stdout_bytes;
  EXPECT_TRUE(contains(run.stdout_bytes, " 1 flaky; 1 golden file blessed\n")) << run.stdout_bytes;
  const auto after = project.files();
  EXPECT_EQ(after.at("pulse_wait_too_short.exitcode").bytes, "2\n");
  expect_untouched_except(before, after, {"pulse_wait_too_short.exitcode"});
}

// Corrupted golden files are put back byte for byte to what the stand-in
// does, an .exitcode keeping its line end; nothing else is written, and a
// second run finds nothing left to bless.
TEST(Bless, RestoresCorruptedFilesFromTheStandIn) {
  const ScratchProject project;
  project.write("list_empty.stdout", "stale listing\n");
  project.write("pulse_wait_too_short.exitcode", "7\n");
  project.write("context_save.exitcode", "zero\n");
  project.write("psyche_download_none.exitcode", " 9\r\n");
  const auto before = project.files();

  const ScenarioFolders folders;
  const SuiteRun run = run_scratch_suite({"--bless"}, VESK_STANDIN_BINARY, "", folders);
  ASSERT_FALSE(run.timed_out());
  EXPECT_EQ(run.exit_code, 0) << run.stdout_bytes;
  EXPECT_EQ(run.report.passed, case_count());
  EXPECT_TRUE(contains(run.stdout_bytes, "\nresult: " + std::to_string(case_count()) +
                                             " passed, 0 failed; 4 golden files blessed\n"))
      << run.stdout_bytes;
  for (const std::string& expected : {
           "test golden_list_empty ... ok\nblessed tests/golden/live/list_empty.stdout (14 "
           "\u2192 " +
               std::to_string(ScratchProject::original("list_empty.stdout").size()) + " bytes)\n",
           std::string(
               "test golden_pulse_wait_too_short ... ok\n"
               "blessed tests/golden/live/pulse_wait_too_short.exitcode (2 \u2192 2 bytes)\n"),
           std::string("test golden_context_save ... ok\n"
                       "blessed tests/golden/live/context_save.exitcode (5 \u2192 2 bytes)\n"),
           std::string(
               "test golden_psyche_download_none ... ok\n"
               "blessed tests/golden/live/psyche_download_none.exitcode (4 \u2192 4 bytes)\n"),
       }) {
    EXPECT_TRUE(contains(run.stdout_bytes, expected)) << "missing:\n"
                                                      << expected << "\nin:\n"
                                                      << run.stdout_bytes;
  }

  for (const char* name :
       {"list_empty.stdout", "pulse_wait_too_short.exitcode", "context_save.exitcode"}) {
    EXPECT_EQ(project.read(name), ScratchProject::original(name)) << name;
  }
  EXPECT_EQ(project.read("psyche_download_none.exitcode"),
            " " + std::to_string(golden_exit_code("psyche_download_none")) + "\r\n");
  const auto after = project.files();
  expect_untouched_except(before, after,
                          {"list_empty.stdout", "pulse_wait_too_short.exitcode",
                           "context_save.exitcode", "psyche_download_none.exitcode"});

  const ScenarioFolders again_folders;
  const SuiteRun again = run_scratch_suite({"--bless"}, VESK_STANDIN_BINARY, "", again_folders);
  EXPECT_TRUE(contains(again.stdout_bytes, "\nresult: " + std::to_string(case_count()) +
                                               " passed, 0 failed; 0 golden files blessed\n"))
      << again.stdout_bytes;
  EXPECT_FALSE(contains(again.stdout_bytes, "blessed tests/")) << again.stdout_bytes;
  expect_untouched_except(after, project.files(), {});
}

// The tool's stdout is written as it came: CR LF line ends, no line end
// after the last line; the blessed file then agrees with the tool.
TEST(Bless, KeepsTheToolsBytesExactly) {
  const struct {
    std::string fault;
    std::string bytes;
  } rows[] = {
      {"list_stdout_crlf", "\r\n"},
      {"list_stdout_table_crlf", "ID     STATE\r\ndoyle  offline\r\n"},
      {"list_stdout_no_final_line_end", "ID     STATE\ndoyle  offline"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.fault);
    const ScratchProject project;
    project.write("list_empty.stdout", "");
    const auto before = project.files();

    const ScenarioFolders folders;
    const SuiteRun run = run_scratch_suite({"--bless"}, FAKE_VESK_BINARY, row.fault, folders);
    EXPECT_EQ(run.exit_code, 0) << run.stdout_bytes;
    EXPECT_TRUE(
        contains(run.stdout_bytes, "blessed tests/golden/live/list_empty.stdout (0 \u2192 " +
                                       std::to_string(row.bytes.size()) + " bytes)\n"))
        << run.stdout_bytes;
    EXPECT_TRUE(contains(run.stdout_bytes, "; 1 golden file blessed\n")) << run.stdout_bytes;
    EXPECT_EQ(project.read("list_empty.stdout"), row.bytes);
    expect_untouched_except(before, project.files(), {"list_empty.stdout"});

    const ScenarioFolders check_folders;
    const SuiteRun check = run_scratch_suite({}, FAKE_VESK_BINARY, row.fault, check_folders);
    EXPECT_EQ(check.exit_code, 0) << check.stdout_bytes;
  }
}

// Under --bless a check that is not against a golden file still fails the
// case with the message it has without --bless; a golden file the same case
// disagrees with is still blessed, and no file is made for a case that has
// none.
TEST(Bless, OtherFailuresStillFail) {
  const struct {
    std::string fault;
    std::string failing_case;
    bool stale_list_stdout;  ///< list_empty.stdout disagrees with the tool too
  } rows[] = {
      {"list_hint_truncated", "golden_list_empty", true},
      {"exit_1@unknown_cmd", "golden_unknown_cmd", false},
      {"context_not_saved", "golden_context_save", false},
      {"pick_second_label_case", "pick_spec_three_offline_agents_emits_pick_sorted_by_recency",
       false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.fault);
    const ScratchProject project;
    const ScenarioFolders plain_folders;
    const SuiteRun plain = run_scratch_suite({}, FAKE_VESK_BINARY, row.fault, plain_folders);
    ASSERT_TRUE(plain.report.messages.count(row.failing_case)) << plain.stdout_bytes;

    if (row.stale_list_stdout) project.write("list_empty.stdout", "stale\n");
    const auto before = project.files();
    const ScenarioFolders folders;
    const SuiteRun run = run_scratch_suite({"--bless"}, FAKE_VESK_BINARY, row.fault, folders);
    EXPECT_EQ(run.exit_code, 1) << run.stdout_bytes;
    EXPECT_EQ(run.report.failed, 1u) << run.stdout_bytes;
    ASSERT_TRUE(run.report.messages.count(row.failing_case)) << run.stdout_bytes;
    EXPECT_EQ(run.report.messages.at(row.failing_case), plain.report.messages.at(row.failing_case));
    if (row.stale_list_stdout) {
      EXPECT_TRUE(contains(run.stdout_bytes,
                           "test golden_list_empty ... FAILED\n"
                           "blessed tests/golden/live/list_empty.stdout (6 \u2192 0 bytes)\n"))
          << run.stdout_bytes;
      EXPECT_TRUE(contains(run.stdout_bytes, "result: " + std::to_string(case_count() - 1) +
                                                 " passed, 1 failed; 1 golden file blessed\n"));
      EXPECT_EQ(project.read("list_empty.stdout"), ScratchProject::original("list_empty.stdout"));
    } else {
      EXPECT_TRUE(contains(run.stdout_bytes, "result: " + std::to_string(case_count() - 1) +
                                                 " passed, 1 failed; 0 golden files blessed\n"))
          << run.stdout_bytes;
    }
    expect_untouched_except(before, project.files(), {"list_empty.stdout"});
  }
}

// A tool ended by a signal has no exit code: -1 is never written, and its
// stdout, perhaps cut short, is not either. The case fails as it would
// without --bless, with a line that says why nothing was blessed.
TEST(Bless, SignalEndedToolIsNeverBlessed) {
  {
    const ScratchProject project;
    const auto before = project.files();
    const ScenarioFolders folders;
    const SuiteRun run = run_scratch_suite({"--bless"}, FAKE_VESK_BINARY,
                                           "killed_by_signal@clear_psyche_none", folders);
    EXPECT_EQ(run.exit_code, 1) << run.stdout_bytes;
    ASSERT_TRUE(run.report.messages.count("golden_clear_psyche_none")) << run.stdout_bytes;
    EXPECT_EQ(
        run.report.messages.at("golden_clear_psyche_none"),
        "assertion `left == right` failed: exit code mismatch for clear_psyche_none\n"
        "  left (actual):   -1\n  right (expected): " +
            std::to_string(golden_exit_code("clear_psyche_none")) +
            "\n  the tool was ended by signal 9 (SIGKILL)"
            "\n  stderr of the tool: \"nothing to clear for testid\\n\" (28 bytes)"
            "\n  compared: exit code of the tool"
            "\n  golden file: tests/golden/live/clear_psyche_none.exitcode (--bless rewrites it)"
            "\n  not blessed: a signal ended the tool, which left no exit code to write");
    EXPECT_TRUE(contains(run.stdout_bytes, "; 0 golden files blessed\n")) << run.stdout_bytes;
    expect_untouched_except(before, project.files(), {});
  }
  {
    // The exit code agrees (-1), so the stdout check is reached.
    const ScratchProject project;
    project.write("list_empty.exitcode", "-1\n");
    project.write("list_empty.stdout", "stale\n");
    const auto before = project.files();
    const ScenarioFolders folders;
    const SuiteRun run =
        run_scratch_suite({"--bless"}, FAKE_VESK_BINARY, "killed_by_signal@list_empty", folders);
    EXPECT_EQ(run.exit_code, 1) << run.stdout_bytes;
    ASSERT_TRUE(run.report.messages.count("golden_list_empty")) << run.stdout_bytes;
    const std::string& message = run.report.messages.at("golden_list_empty");
    EXPECT_EQ(message.rfind("assertion `left == right` failed\n", 0), 0u) << message;
    EXPECT_TRUE(contains(
        message, "\n  not blessed: a signal ended the tool, so its output may be cut short"))
        << message;
    expect_untouched_except(before, project.files(), {});
  }
  {
    // A missing golden file is not created from such a run either.
    const ScratchProject project;
    project.write("list_empty.exitcode", "-1\n");
    project.remove("list_empty.stdout");
    const auto before = project.files();
    const ScenarioFolders folders;
    const SuiteRun run =
        run_scratch_suite({"--bless"}, FAKE_VESK_BINARY, "killed_by_signal@list_empty", folders);
    EXPECT_EQ(run.exit_code, 1) << run.stdout_bytes;
    ASSERT_TRUE(run.report.messages.count("golden_list_empty")) << run.stdout_bytes;
    EXPECT_TRUE(contains(run.report.messages.at("golden_list_empty"),
                         "does not exist; --bless creates it\n  not blessed: a signal ended the "
                         "tool, so its output may be cut short"))
        << run.stdout_bytes;
    expect_untouched_except(before, project.files(), {});
  }
}

// A golden file that a case reads and that is missing: a plain run fails
// on the read and says that --bless creates it, creating nothing; --bless
// creates it with exactly what the tool did and lists it; a plain run then
// passes. No other file is written, none deleted.
TEST(Bless, MissingGoldenFilesAreCreated) {
  const ScratchProject project;
  project.remove("list_empty.stdout");
  project.remove("list_empty.exitcode");
  const auto before = project.files();
  const std::string fault = "list_stdout_table_crlf";
  const std::string tool_stdout = "ID     STATE\r\ndoyle  offline\r\n";

  const ScenarioFolders plain_folders;
  const SuiteRun plain = run_scratch_suite({}, FAKE_VESK_BINARY, fault, plain_folders);
  EXPECT_EQ(plain.exit_code, 1) << plain.stdout_bytes;
  EXPECT_EQ(plain.report.failed, 1u);
  ASSERT_TRUE(plain.report.messages.count("golden_list_empty")) << plain.stdout_bytes;
  EXPECT_EQ(plain.report.messages.at("golden_list_empty"),
            "Failed to read " + (ScratchProject::golden() / "list_empty.exitcode").string() +
                ": No such file or directory\n  compared: exit code of the tool\n  golden file: "
                "tests/golden/live/list_empty.exitcode does not exist; --bless creates it");
  expect_untouched_except(before, project.files(), {});

  const ScenarioFolders folders;
  const SuiteRun run = run_scratch_suite({"--bless"}, FAKE_VESK_BINARY, fault, folders);
  EXPECT_EQ(run.exit_code, 0) << run.stdout_bytes;
  const std::string exit_code_text = std::to_string(golden_exit_code("list_empty")) + "\n";
  EXPECT_TRUE(contains(run.stdout_bytes,
                       "test golden_list_empty ... ok\n"
                       "created tests/golden/live/list_empty.exitcode (" +
                           std::to_string(exit_code_text.size()) +
                           " bytes)\n"
                           "created tests/golden/live/list_empty.stdout (" +
                           std::to_string(tool_stdout.size()) + " bytes)\n"))
      << run.stdout_bytes;
  EXPECT_TRUE(contains(run.stdout_bytes, " failed; 2 golden files blessed\n")) << run.stdout_bytes;
  EXPECT_EQ(project.read("list_empty.exitcode"), exit_code_text);
  EXPECT_EQ(project.read("list_empty.stdout"), tool_stdout);
  auto after = project.files();
  EXPECT_EQ(after.erase("list_empty.exitcode") + after.erase("list_empty.stdout"), 2u);
  expect_untouched_except(before, after, {});

  const ScenarioFolders check_folders;
  const SuiteRun check = run_scratch_suite({}, FAKE_VESK_BINARY, fault, check_folders);
  EXPECT_EQ(check.exit_code, 0) << check.stdout_bytes;
  EXPECT_EQ(check.report.failed, 0u);
}

// A multi-line stdout that differs from its golden file by line ends shows
// the byte report, then a line diff in which each CR is visible.
TEST(LineDiff, MultiLineMismatchShowsTheCarriageReturns) {
  const ScratchProject project;
  project.write("list_empty.stdout", "ID     STATE\ndoyle  offline\n");
  const ScenarioFolders folders;
  const SuiteRun run = run_scratch_suite({"--exact", "golden_list_empty"}, FAKE_VESK_BINARY,
                                         "list_stdout_table_crlf", folders);
  EXPECT_EQ(run.exit_code, 1) << run.stdout_bytes;
  ASSERT_TRUE(run.report.messages.count("golden_list_empty")) << run.stdout_bytes;
  const std::string& message = run.report.messages.at("golden_list_empty");
  const std::size_t byte_report = message.find("\n  first difference at byte 12: left 0x0d");
  const std::size_t diff = message.find(
      "\n  line diff (- expected, + actual):\n"
      "  @@ -1,2 +1,2 @@\n"
      "  -\"ID     STATE\\n\"\n"
      "  -\"doyle  offline\\n\"\n"
      "  +\"ID     STATE\\r\\n\"\n"
      "  +\"doyle  offline\\r\\n\"");
  ASSERT_NE(byte_report, std::string::npos) << message;
  ASSERT_NE(diff, std::string::npos) << message;
  EXPECT_LT(byte_report, diff) << message;
}

/// golden_live started in the background, so that a test can kill it at a
/// moment of its choosing. Killed and reaped when it goes out of scope.
class BackgroundSuite {
 public:
  BackgroundSuite(const std::vector<std::string>& arguments,
                  const std::vector<std::string>& environment_overrides) {
    std::vector<std::string> words = {GOLDEN_LIVE_SCRATCH_BINARY};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> variables(environment_overrides);
    for (char** entry = environ; *entry != nullptr; ++entry) variables.emplace_back(*entry);
    std::vector<char*> envp;  // the first definition of a name wins
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0 ||
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0) != 0 ||
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0) != 0) {
      throw std::runtime_error("posix_spawn_file_actions");
    }
    const int error =
        posix_spawn(&pid_, words[0].c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) throw std::runtime_error("posix_spawn golden_live_scratch");
  }
  BackgroundSuite(const BackgroundSuite&) = delete;
  BackgroundSuite& operator=(const BackgroundSuite&) = delete;
  ~BackgroundSuite() { kill(); }

  /// True once it has ended by itself.
  bool ended() {
    if (pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == pid_) pid_ = -1;
    return pid_ <= 0;
  }
  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

// A run killed while it blesses leaves every golden file old or new, never
// torn. The tool prints 8 MiB where the golden file is empty; the test
// watches the golden directory and kills the suite as soon as anything
// there changes (a file appears, a size changes), then a little later on
// each further round.
TEST(Bless, KilledWhileBlessingLeavesWholeFiles) {
  const std::string new_bytes = large_output('o');
  std::map<std::string, int> seen;  // what each round found, for the record
  for (const int delay_us : {0, 0, 200, 1000, 5000, 20000, 50000, 200000}) {
    const ScratchProject project;
    const auto before = project.files();
    const ScenarioFolders folders;
    BackgroundSuite suite(
        {"--bless", "--exact", "golden_list_empty"},
        {"VESK_BINARY=" + std::string(FAKE_VESK_BINARY),
         "FAKE_VESK_FAULT=large_streams_only@list_empty", "TMPDIR=" + folders.tmp().string(),
         folders.marker()});
    const auto changed = [&] {
      for (const fs::directory_entry& entry : fs::directory_iterator(ScratchProject::golden())) {
        const std::string name = entry.path().filename().string();
        std::error_code error;
        if (!before.count(name) ||
            fs::file_size(entry.path(), error) != before.at(name).bytes.size())
          return true;
      }
      return false;
    };
    const auto deadline = std::chrono::steady_clock::now() + kSuiteTimeLimit;
    while (!suite.ended() && !changed()) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "golden_live never blessed";
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us));
    suite.kill();
    // Sealed, the program that blesses ends a moment after the process the
    // caller started: what it left is read once it is gone.
    EXPECT_EQ(folders.processes_left(), std::vector<std::string>{});

    const auto after = project.files();
    const std::string& list = after.at("list_empty.stdout").bytes;
    EXPECT_TRUE(list == before.at("list_empty.stdout").bytes || list == new_bytes)
        << "torn: " << list.size() << " bytes after a kill " << delay_us << " us in";
    ++seen[list == new_bytes ? "new" : "old"];
    for (const auto& [name, state] : after) {
      if (before.count(name)) continue;
      // A kill between creating the temporary file and renaming it leaves
      // the temporary file; it is never a golden file.
      EXPECT_EQ(name.rfind(".list_empty.stdout.tmp-", 0), 0u) << name;
      ++seen["temporary file left"];
    }
    std::map<std::string, FileState> golden_after;
    for (const auto& [name, state] : after) {
      if (before.count(name)) golden_after[name] = state;
    }
    expect_untouched_except(before, golden_after, {"list_empty.stdout"});
  }
  for (const auto& [what, count] : seen) RecordProperty(what, count);
}

}  // namespace
}  // namespace golden_live_faults
