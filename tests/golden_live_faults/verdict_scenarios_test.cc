// Verdicts that say what happened: the report names the tool, a run that
// selects nothing says so, and a case that cannot make its sandbox names
// the temporary directory it tried.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/large_output.h"
#include "suite_run.h"

namespace golden_live_faults {
namespace {

namespace fs = std::filesystem;

// The report opens with the tool under test, as VESK_BINARY names it, and
// the project root whose golden files it reads.
TEST(Verdict, ReportNamesTheTool) {
  const ScenarioFolders folders;
  // Unsealed, the header names the tool and the project alone; a sealed run
  // names its writable folders after them (see LivableSeal).
  const SuiteRun run =
      run_suite({.arguments = {"--exact", "golden_list_empty"}, .seal = "off"}, folders);
  ASSERT_FALSE(run.timed_out());
  EXPECT_EQ(run.exit_code, 0) << run.stdout_bytes;
  EXPECT_EQ(
      run.stdout_bytes.rfind(std::string("tool under test: ") + FAKE_VESK_BINARY +
                                 " (from VESK_BINARY)\nproject root: " + GOLDEN_LIVE_PROJECT_ROOT +
                                 " (built in; --project-root or GOLDEN_LIVE_PROJECT_ROOT "
                                 "names another)\n\nrunning 1 test\n",
                             0),
      0u)
      << run.stdout_bytes;
  EXPECT_EQ(run.stderr_bytes, "");
}

struct EmptySelection {
  std::string name;
  std::vector<std::string> arguments;
  int exit_status;
  std::string err;
};

void PrintTo(const EmptySelection& row, std::ostream* out) { *out << row.name; }

// "{all}" stands for the number of cases the suite holds.
const std::string kWarning =
    "warning: no case selected; the filters leave out all {all} cases (--no-tests fail makes this "
    "an error)\n";
const std::string kError = "error: no case selected; the filters leave out all {all} cases\n";
// What an --exact filter that names no case adds: a CTest test of a case
// since removed says why it ran nothing.
const std::string kNoSuchCase =
    "no case is named golden_list: it no longer exists in this project, or never did\n";

std::string with_case_count(std::string text) {
  const std::string placeholder = "{all}";
  if (const std::size_t at = text.find(placeholder); at != std::string::npos) {
    text.replace(at, placeholder.size(), std::to_string(case_count()));
  }
  return text;
}

class EmptySelectionTest : public ::testing::TestWithParam<EmptySelection> {};

// A selection that holds no case runs nothing and says so on stderr; it
// fails the run only when asked to.
TEST_P(EmptySelectionTest, SaysSoAndExitsAsAsked) {
  const ScenarioFolders folders;
  const SuiteRun run = run_suite({.arguments = GetParam().arguments}, folders);
  ASSERT_FALSE(run.timed_out());
  EXPECT_EQ(run.exit_code, GetParam().exit_status) << run.stdout_bytes << run.stderr_bytes;
  EXPECT_EQ(run.stderr_bytes, with_case_count(GetParam().err));
  EXPECT_EQ(run.report.running, 0u) << run.stdout_bytes;
  EXPECT_EQ(run.report.filtered_out, case_count()) << run.stdout_bytes;
  EXPECT_TRUE(fs::is_empty(folders.record())) << "the tool ran";
  EXPECT_TRUE(folders.leftovers_in_tmp().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Selections, EmptySelectionTest,
    ::testing::Values(
        EmptySelection{"filter_matching_nothing", {"golden_list_emty"}, 0, kWarning},
        EmptySelection{"skip_empty_pattern", {"--skip", ""}, 0, kWarning},
        EmptySelection{"exact_partial_name",
                       {"--exact", "golden_list"},
                       0,
                       kWarning + "warning: " + kNoSuchCase},
        EmptySelection{
            "filter_matching_nothing_fails", {"--no-tests", "fail", "golden_list_emty"}, 1, kError},
        EmptySelection{"skip_empty_pattern_fails", {"--skip", "", "--no-tests", "fail"}, 1, kError},
        EmptySelection{"exact_partial_name_fails",
                       {"--no-tests", "fail", "--exact", "golden_list"},
                       1,
                       kError + "error: " + kNoSuchCase}),
    [](const ::testing::TestParamInfo<EmptySelection>& param) { return param.param.name; });

struct TemporaryDirectory {
  std::string name;
  std::string relative;  ///< TMPDIR, relative to the scenario's root
  std::string error;     ///< what the system says about it
};

void PrintTo(const TemporaryDirectory& row, std::ostream* out) { *out << row.name; }

class TemporaryDirectoryTest : public ::testing::TestWithParam<TemporaryDirectory> {};

// A TMPDIR the suite cannot use fails every case with a message that names
// the directory and the system's error.
TEST_P(TemporaryDirectoryTest, EveryCaseNamesTheDirectory) {
  const ScenarioFolders folders;
  std::ofstream(folders.root() / "a_file") << "not a directory\n";
  const std::string tmpdir = (folders.root() / GetParam().relative).string();

  const SuiteRun run = run_suite({.environment = {{"TMPDIR", tmpdir}}}, folders);

  ASSERT_FALSE(run.timed_out());
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.report.failed, case_count()) << run.stdout_bytes;
  for (const std::string& name : all_case_names()) {
    ASSERT_TRUE(run.report.messages.count(name)) << name;
    const std::string& message = run.report.messages.at(name);
    EXPECT_EQ(message,
              "cannot use the temporary directory " + tmpdir + " (TMPDIR): " + GetParam().error)
        << name;
  }
  EXPECT_TRUE(fs::is_empty(folders.record())) << "the tool ran without a sandbox";
}

INSTANTIATE_TEST_SUITE_P(
    Tmpdir, TemporaryDirectoryTest,
    ::testing::Values(TemporaryDirectory{"missing", "no/such/dir", "No such file or directory"},
                      TemporaryDirectory{"a_file", "a_file", "Not a directory"}),
    [](const ::testing::TestParamInfo<TemporaryDirectory>& param) { return param.param.name; });

// An exit code that differs shows the tool's stderr after the report, and
// of a long stderr its end, where the tool says why it failed.
TEST(Verdict, ExitMismatchShowsTheEndOfALongStderr) {
  const ScenarioFolders folders;
  const SuiteRun run = run_suite({.fault = "exit_3_reason_after_long_log@list_empty"}, folders);
  ASSERT_FALSE(run.timed_out());
  EXPECT_EQ(run.exit_code, 1);
  ASSERT_TRUE(run.report.messages.count("golden_list_empty")) << run.stdout_bytes;
  const std::string stderr_bytes = large_output('e', 100000) + "fatal: the reason is at the end\n";
  std::string tail;
  for (const char c : stderr_bytes.substr(stderr_bytes.size() - 2048)) {
    tail += c == '\n' ? std::string("\\n") : std::string(1, c);
  }
  const std::string message = run.report.messages.at("golden_list_empty");
  const std::string expected_end = "\n  left (actual):   3\n  right (expected): " +
                                   std::to_string(golden_exit_code("list_empty")) +
                                   "\n  stderr of the tool, its last 2048 of 100032 bytes: ...\"" +
                                   tail +
                                   "\"\n  compared: exit code of the tool\n  golden file: "
                                   "tests/golden/live/list_empty.exitcode (--bless rewrites it)";
  ASSERT_GE(message.size(), expected_end.size());
  EXPECT_EQ(message.substr(message.size() - expected_end.size()), expected_end);
  EXPECT_EQ(
      message.rfind("assertion `left == right` failed: exit code mismatch for list_empty\n", 0), 0u)
      << message.substr(0, 200);
  EXPECT_EQ(run.report.passed, case_count() - 1);
}

}  // namespace
}  // namespace golden_live_faults
