// What a tool leaves in its sandbox, and odd tool paths: the suite removes
// the sandbox whatever is in it, and never reaches outside it.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/deep_chain.h"
#include "common/undeletable.h"
#include "suite_run.h"
#include "test_support/file_contents.h"
#include "xml_query.h"

namespace golden_live_faults {
namespace {

namespace fs = std::filesystem;

void expect_all_pass(const SuiteRun& run) {
  ASSERT_FALSE(run.timed_out()) << run.stdout_bytes;
  EXPECT_EQ(run.exit_code, 0) << run.stdout_bytes;
  EXPECT_EQ(run.report.passed, case_count()) << run.stdout_bytes;
}

mode_t mode_of(const fs::path& path) {
  struct stat status {};
  ::lstat(path.c_str(), &status);
  return status.st_mode;
}

using test_support::file_contents;

// The lines of `err` that are warnings.
std::vector<std::string> warnings_in(std::string_view err) {
  std::vector<std::string> warnings;
  std::istringstream lines{std::string(err)};
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("warning: ")) warnings.push_back(line);
  }
  return warnings;
}

// Undoes what the fake did to make something undeletable, so that the
// scenario's folders can go; returns how it did it ("immutable",
// "read_only_holder", or "none" when this system allowed neither).
std::string undo_undeletable(const ScenarioFolders& folders) {
  golden_live_faults::set_immutable(folders.tmp(), false);
  for (const std::string& name : folders.leftovers_in_tmp()) {
    golden_live_faults::set_immutable(folders.tmp() / name / "undeletable.txt", false);
  }
  fs::permissions(folders.tmp(), fs::perms::owner_all);
  return file_contents(folders.record() / "undeletable.method");
}

// The only case these scenarios run: a sandbox the suite cannot remove must
// not keep the other cases from making theirs.
const std::vector<std::string> kListEmptyOnly = {"--exact", "golden_list_empty"};

// Links from the sandbox to a folder and a file the test owns, one of them
// inside a directory without permissions: the run removes the links and
// leaves their targets, contents and permissions as they were.
TEST(Sandbox, LinksPointingOutsideLeaveTheirTargetsAlone) {
  const ScenarioFolders folders;
  const fs::path precious = folders.outside() / "precious.txt";
  std::ofstream(precious) << "keep me\n";
  fs::permissions(precious, fs::perms::owner_read);
  fs::permissions(folders.outside(), fs::perms::owner_read | fs::perms::owner_exec);
  const mode_t file_mode = mode_of(precious), folder_mode = mode_of(folders.outside());

  const SuiteRun run = run_suite({.fault = "plant_links_outside@clear_psyche_none"}, folders);

  expect_all_pass(run);
  EXPECT_EQ(mode_of(precious), file_mode);
  EXPECT_EQ(mode_of(folders.outside()), folder_mode);
  fs::permissions(folders.outside(), fs::perms::owner_all);
  EXPECT_EQ(file_contents(precious), "keep me\n");
  EXPECT_TRUE(folders.leftovers_in_tmp().empty());
}

// A read-only tree the tool leaves behind is removed all the same.
TEST(Sandbox, ReadOnlyTreeIsStillRemoved) {
  const ScenarioFolders folders;
  const SuiteRun run = run_suite({.fault = "leave_read_only_tree@list_empty"}, folders);
  expect_all_pass(run);
  EXPECT_TRUE(folders.leftovers_in_tmp().empty());
}

// The same tree, with the suite run as an unprivileged user: root may
// remove read-only entries as they are, anyone else must make them
// writable first, and only this shows that the suite does. Needs root to
// drop privileges; run by anyone else, the test above already is this one.
TEST(Sandbox, ReadOnlyTreeIsRemovedByAnUnprivilegedSuite) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "not root, so Sandbox.ReadOnlyTreeIsStillRemoved already runs unprivileged";
  }
  const ScenarioFolders folders;
  const auto launcher = as_nobody(folders);
  if (const auto* why = std::get_if<std::string>(&launcher)) GTEST_SKIP() << *why;
  const passwd* nobody = ::getpwnam("nobody");

  const SuiteRun run = run_suite({.fault = "leave_read_only_tree@list_empty",
                                  .launcher = std::get<std::vector<std::string>>(launcher)},
                                 folders);

  expect_all_pass(run);
  struct stat record {};
  ASSERT_EQ(::stat((folders.record() / "list_empty.record").c_str(), &record), 0)
      << "the tool did not run: " << run.stdout_bytes << run.stderr_bytes;
  EXPECT_EQ(record.st_uid, nobody->pw_uid) << "the tool ran with root's privileges";
  EXPECT_TRUE(folders.leftovers_in_tmp().empty()) << "read-only sandbox left in TMPDIR";
}

// Making and removing a chain of 100,000 folders takes about 5 s here, a
// few times that beside other scenarios.
constexpr std::chrono::seconds kDeepChainTimeLimit{40};

// A tool leaves a chain of folders 100,000 deep, far beyond what any path
// can name: the run reports as ever, warns of nothing, and the sandbox goes.
// Unsealed here; SealedScenario.AChainTooDeepForAnyPathIsRemoved is the
// sealed run.
TEST(Sandbox, AChainTooDeepForAnyPathIsRemoved) {
  const ScenarioFolders folders;
  const SuiteRun run = run_suite({.arguments = kListEmptyOnly,
                                  .fault = "leave_deep_chain@list_empty",
                                  .time_limit = kDeepChainTimeLimit,
                                  .seal = "off"},
                                 folders);
  ASSERT_FALSE(run.timed_out()) << run.stdout_bytes;
  EXPECT_EQ(run.exit_code, 0) << run.stdout_bytes << run.stderr_bytes;
  EXPECT_EQ(run.report.passed, 1u) << run.stdout_bytes;
  EXPECT_TRUE(warnings_in(run.stderr_bytes).empty()) << run.stderr_bytes;
  EXPECT_TRUE(folders.leftovers_in_tmp().empty());
}

// The sandbox of a run killed before its clean-up holds such a chain, 20,000
// deep: the next run removes it, says so, and runs its cases as ever.
TEST(Sandbox, AnAbandonedSandboxWithADeepChainIsCleared) {
  const ScenarioFolders folders;
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ASSERT_GT(gone, 0) << std::strerror(errno);
  ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
  const fs::path abandoned = folders.tmp() / ("golden_live-" + std::to_string(gone) + "-Deep00");
  fs::create_directory(abandoned);
  ASSERT_TRUE(make_deep_chain(abandoned, 20000)) << std::strerror(errno);

  const SuiteRun run =
      run_suite({.arguments = kListEmptyOnly, .time_limit = kDeepChainTimeLimit}, folders);

  ASSERT_FALSE(run.timed_out()) << run.stdout_bytes;
  EXPECT_EQ(run.exit_code, 0) << run.stdout_bytes << run.stderr_bytes;
  EXPECT_NE(run.stdout_bytes.find("removed 1 sandbox left by earlier runs that were killed\n"),
            std::string::npos)
      << run.stdout_bytes;
  EXPECT_EQ(run.report.passed, 1u) << run.stdout_bytes;
  EXPECT_TRUE(folders.leftovers_in_tmp().empty());
}

// A relative VESK_BINARY names a file relative to the suite's working
// directory, also for the cases that run the tool in <home>/repo: the fork
// and pick-spec cases pass, and ran there.
TEST(Sandbox, RelativeToolPathWorksFromAnotherDirectory) {
  const ScenarioFolders folders;
  fs::create_directory(folders.cwd() / "tools");
  fs::create_symlink(FAKE_VESK_BINARY, folders.cwd() / "tools" / "vesk");

  const SuiteRun run = run_suite({.vesk_binary = "tools/vesk"}, folders);

  expect_all_pass(run);
  for (const char* kind : {"fork_no_context", "fork_invalid_src", "pick_prompt_new", "pick_resolve",
                           "pick_auto", "pick_pick", "pick_all_live"}) {
    const auto record = folders.record_of(kind);
    ASSERT_TRUE(record.has_value()) << kind << " did not run";
    EXPECT_EQ(fs::path(record->at("cwd")), fs::path(record->at("env.HOME")) / "repo") << kind;
  }
  EXPECT_TRUE(folders.leftovers_in_tmp().empty());
}

// A tool path with a backslash and a double quote: the settings text holds
// it with forward slashes and the quote unescaped, while the tool is
// started from the path exactly as given.
TEST(Sandbox, ToolPathWithBackslashAndQuote) {
  const ScenarioFolders folders;
  const fs::path odd_folder = folders.root() / "tools\\with \"quotes\"";
  fs::create_directory(odd_folder);
  const std::string odd_tool = (odd_folder / "fake\\vesk").string();
  fs::create_symlink(FAKE_VESK_BINARY, odd_tool);

  const SuiteRun run = run_suite({.vesk_binary = odd_tool}, folders);

  expect_all_pass(run);
  const auto record = folders.record_of("list_empty");
  ASSERT_TRUE(record.has_value());
  const std::string slashed = folders.root().string() + "/tools/with \"quotes\"/fake/vesk";
  EXPECT_EQ(record->at("file.settings"),
            R"({"env":{"VESK":")" + slashed + R"(","LIVE":")" + slashed + R"( live"},"hooks":{}})");
  EXPECT_EQ(record->at("argv").substr(0, odd_tool.size() + 1), odd_tool + '\0');
  EXPECT_EQ(record->at("env.VESK_BINARY"), odd_tool);
}

// A file in the sandbox that nobody can remove: the case keeps its verdict,
// the run its exit status, and one warning on stderr names the sandbox left
// behind, the failing call and the entry, and the JUnit report has it in the
// case's system-err; everything else in it is gone.
// Unsealed: a sealed tool holds no capability to make a file undeletable.
TEST(Sandbox, UndeletableFileIsReportedAndTheVerdictStands) {
  const ScenarioFolders folders;
  const fs::path report = folders.root() / "report.xml";
  std::vector<std::string> arguments = kListEmptyOnly;
  arguments.insert(arguments.end(), {"--junit", report.string(), "--seal", "off"});
  const auto start = std::chrono::steady_clock::now();
  const SuiteRun run =
      run_suite({.arguments = arguments, .fault = "leave_undeletable_file@list_empty"}, folders);
  const auto took = std::chrono::steady_clock::now() - start;
  const std::vector<std::string> left = folders.sandboxes_left();
  // The run's entry stays with it, so that the next run tries again.
  const bool registered = folders.registry_holds_a_run();
  std::vector<std::string> left_inside;
  if (left.size() == 1) {
    for (const auto& entry : fs::directory_iterator(folders.tmp() / left[0])) {
      left_inside.push_back(entry.path().filename().string());
    }
  }
  const std::string method = undo_undeletable(folders);
  if (method == "none") GTEST_SKIP() << "this system can make nothing undeletable for this user";

  ASSERT_FALSE(run.timed_out()) << run.stdout_bytes;
  EXPECT_EQ(run.exit_code, 0) << run.stdout_bytes << run.stderr_bytes;
  EXPECT_EQ(run.report.passed, 1u) << run.stdout_bytes;
  ASSERT_EQ(left.size(), 1u);
  const std::string sandbox = (folders.tmp() / left[0]).string();
  const std::string cause =
      method == "immutable" ? "unlinkat: Operation not permitted (" + sandbox + "/undeletable.txt)"
                            : "unlinkat: Permission denied (" + sandbox + ")";
  const std::string warning =
      "warning: golden_list_empty: sandbox " + sandbox + " was not removed: " + cause;
  EXPECT_EQ(warnings_in(run.stderr_bytes), std::vector<std::string>{warning}) << run.stderr_bytes;
  EXPECT_EQ(XmlQuery(report).value("string(//testcase[@name='golden_list_empty']/system-err)"),
            warning + "\n");
  if (method == "immutable") {
    EXPECT_EQ(left_inside, std::vector<std::string>{"undeletable.txt"});
  }
  EXPECT_TRUE(registered) << "the run's entry in the registry of runs is gone";
  EXPECT_LT(took, std::chrono::seconds(20));
}

// The sandbox root swapped for a link to a folder the test owns, where the
// link itself cannot be removed: the clean-up changes nothing through the
// link (modes and contents of the folder stay), and says what it left.
// Unsealed, as above: the tool makes the link undeletable.
TEST(Sandbox, RootSwappedForLinkLeavesTheTargetAlone) {
  const ScenarioFolders folders;
  const fs::path precious = folders.outside() / "precious.txt";
  std::ofstream(precious) << "keep me\n";
  fs::create_directory(folders.outside() / "closed");
  fs::permissions(precious, fs::perms::owner_read);
  fs::permissions(folders.outside() / "closed", fs::perms::none);
  fs::permissions(folders.outside(), fs::perms::owner_read | fs::perms::owner_exec);

  const SuiteRun run = run_suite({.arguments = {"--exact", "golden_list_empty", "--seal", "off"},
                                  .fault = "swap_root_for_link@list_empty"},
                                 folders);
  const std::vector<std::string> left = folders.sandboxes_left();
  const std::string method = undo_undeletable(folders);

  EXPECT_EQ(mode_of(folders.outside()), S_IFDIR | 0500);
  EXPECT_EQ(mode_of(precious), S_IFREG | 0400);
  EXPECT_EQ(mode_of(folders.outside() / "closed"), S_IFDIR | 0000);
  fs::permissions(folders.outside(), fs::perms::owner_all);
  fs::permissions(folders.outside() / "closed", fs::perms::owner_all);
  EXPECT_EQ(file_contents(precious), "keep me\n");
  ASSERT_FALSE(run.timed_out()) << run.stdout_bytes;
  EXPECT_EQ(run.exit_code, 0) << run.stdout_bytes << run.stderr_bytes;
  EXPECT_EQ(run.report.passed, 1u) << run.stdout_bytes;
  if (method == "none") {  // the link could go, and did
    EXPECT_TRUE(left.empty());
    EXPECT_TRUE(warnings_in(run.stderr_bytes).empty()) << run.stderr_bytes;
    return;
  }
  ASSERT_EQ(left.size(), 1u);
  const fs::path link = folders.tmp() / left[0];
  EXPECT_TRUE(fs::is_symlink(link));
  const std::string reason =
      method == "immutable" ? "Operation not permitted" : "Permission denied";
  EXPECT_EQ(warnings_in(run.stderr_bytes),
            std::vector<std::string>{"warning: golden_list_empty: sandbox " + link.string() +
                                     " was not removed: unlinkat: " + reason + " (" +
                                     link.string() + ")"})
      << run.stderr_bytes;
}

}  // namespace
}  // namespace golden_live_faults
