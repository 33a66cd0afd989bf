// Flaky tools and runs that stop early, as a black box: a tool that fails
// its first try only is named FLAKY under --retries (or GOLDEN_LIVE_RETRIES)
// and passes, with the first failure kept in the report and in JUnit; a
// tool that fails every try fails, each earlier try in JUnit; an interrupt
// is never retried; --fail-fast starts nothing after the first failure.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "suite_run.h"
#include "xml_query.h"

namespace golden_live_faults {
namespace {

namespace fs = std::filesystem;

// How many times fake_vesk ran the invocation `kind` under fail_first_try,
// which leaves a mark a run.
std::size_t tries_of(const ScenarioFolders& folders, const std::string& kind) {
  const fs::path marks = folders.record() / (kind + ".tries");
  return fs::exists(marks) ? file_contents(marks).size() : 0;
}

struct RetryWay {
  std::string name;
  std::vector<std::string> arguments;
  std::vector<std::pair<std::string, std::string>> environment;
};

void PrintTo(const RetryWay& way, std::ostream* out) { *out << way.name; }

class FlakyToolTest : public ::testing::TestWithParam<RetryWay> {};

// A tool that fails its first run of list_empty: the case runs again in a
// fresh sandbox, passes, and is reported FLAKY with that first failure,
// counted apart in the summary; the run passes. JUnit has it pass, holding
// the failure as a flakyFailure.
TEST_P(FlakyToolTest, PassesOnASecondTryAndSaysItIsFlaky) {
  const ScenarioFolders folders;
  const fs::path report = folders.root() / "junit.xml";
  std::vector<std::string> arguments = GetParam().arguments;
  arguments.insert(arguments.end(), {"--junit", report.string()});
  const SuiteRun run = run_suite({.arguments = arguments,
                                  .fault = "fail_first_try@list_empty",
                                  .environment = GetParam().environment},
                                 folders);
  ASSERT_FALSE(run.timed_out());
  EXPECT_EQ(run.exit_code, 0) << run.stdout_bytes << run.stderr_bytes;
  EXPECT_NE(run.stdout_bytes.find("test golden_list_empty ... FLAKY (passed on try 2 of 3)\n"),
            std::string::npos)
      << run.stdout_bytes;
  EXPECT_NE(run.stdout_bytes.find("\nresult: " + std::to_string(case_count() - 1) +
                                  " passed, 0 failed, 1 flaky\n"),
            std::string::npos)
      << run.stdout_bytes;
  ASSERT_EQ(run.report.messages.count("golden_list_empty"), 1u) << run.stdout_bytes;
  EXPECT_NE(run.report.messages.at("golden_list_empty").find("exit code mismatch for list_empty"),
            std::string::npos);
  EXPECT_EQ(tries_of(folders, "list_empty"), 2u);

  const XmlQuery xml(report);
  const std::string testcase = "//testcase[@name='golden_list_empty']";
  EXPECT_EQ(xml.count("count(" + testcase + "/failure)"), 0);
  EXPECT_EQ(xml.count("count(" + testcase + "/flakyFailure)"), 1);
  EXPECT_EQ(xml.value("string(" + testcase + "/flakyFailure/@message)")
                .rfind("golden exit code check failed: ", 0),
            0u);
  EXPECT_NE(
      xml.value("string(" + testcase + "/flakyFailure/stackTrace)").find("left (actual):   77"),
      std::string::npos);
  EXPECT_EQ(xml.value("string(/testsuites/@failures)"), "0");
  EXPECT_TRUE(folders.leftovers_in_tmp().empty());
}

INSTANTIATE_TEST_SUITE_P(Ways, FlakyToolTest,
                         ::testing::Values(RetryWay{"option", {"--retries", "2"}, {}},
                                           RetryWay{"variable", {}, {{"GOLDEN_LIVE_RETRIES", "2"}}},
                                           // The command line wins over the variable.
                                           RetryWay{"option_over_variable",
                                                    {"--retries", "2"},
                                                    {{"GOLDEN_LIVE_RETRIES", "0"}}}),
                         [](const auto& param) { return param.param.name; });

// Without retries the same tool fails the case: what FLAKY stands for.
TEST(Retries, NoneByDefault) {
  const ScenarioFolders folders;
  const SuiteRun run = run_suite({.fault = "fail_first_try@list_empty"}, folders);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.report.outcomes.at("golden_list_empty"), false) << run.stdout_bytes;
  EXPECT_NE(run.stdout_bytes.find("\nresult: " + std::to_string(case_count() - 1) +
                                  " passed, 1 failed\n"),
            std::string::npos)
      << run.stdout_bytes;
  EXPECT_EQ(tries_of(folders, "list_empty"), 1u);
}

// A tool that fails every try: each try runs, the case fails with the last
// try's failure and says so; JUnit holds the tries before it as rerunFailure.
TEST(Retries, EveryTryFailedFailsTheCase) {
  const ScenarioFolders folders;
  const fs::path report = folders.root() / "junit.xml";
  const SuiteRun run = run_suite({.arguments = {"--retries", "2", "--junit", report.string()},
                                  .fault = "exit_2@list_empty,fail_first_try@list_empty"},
                                 folders);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.report.outcomes.at("golden_list_empty"), false) << run.stdout_bytes;
  EXPECT_EQ(tries_of(folders, "list_empty"), 3u);
  EXPECT_NE(run.stdout_bytes.find("failed on all 3 tries (--retries 2)\n"), std::string::npos)
      << run.stdout_bytes;
  EXPECT_NE(run.stdout_bytes.find(", 0 flaky\n"), std::string::npos) << run.stdout_bytes;

  const XmlQuery xml(report);
  const std::string testcase = "//testcase[@name='golden_list_empty']";
  EXPECT_EQ(xml.count("count(" + testcase + "/failure)"), 1);
  EXPECT_EQ(xml.count("count(" + testcase + "/rerunFailure)"), 2);
  // The first try failed with 77, the later ones with 2.
  EXPECT_NE(xml.value("string(" + testcase + "/rerunFailure[1]/stackTrace)").find("77"),
            std::string::npos);
  EXPECT_NE(xml.value("string(" + testcase + "/failure)").find("left (actual):   2"),
            std::string::npos);
  EXPECT_TRUE(folders.leftovers_in_tmp().empty());
}

// A case that an interrupt stopped is not tried again, however many
// retries are left.
TEST(Retries, NeverAfterAnInterrupt) {
  const ScenarioFolders folders;
  // A tool reaches the suite only unsealed; sealed, its signals stay in its run.
  const SuiteRun run = run_suite({.arguments = {"--retries", "3"},
                                  .fault = "fail_first_try@list_empty,interrupt_suite@list_empty",
                                  .seal = "off"},
                                 folders);
  EXPECT_EQ(run.exit_code, 130) << run.stdout_bytes << run.stderr_bytes;
  EXPECT_NE(run.stdout_bytes.find("test golden_list_empty ... stopped\n"), std::string::npos)
      << run.stdout_bytes;
  EXPECT_EQ(tries_of(folders, "list_empty"), 1u);
  EXPECT_TRUE(folders.leftovers_in_tmp().empty());
}

struct BadRetries {
  std::string name;
  std::vector<std::string> arguments;
  std::vector<std::pair<std::string, std::string>> environment;
  std::string error;  ///< the first line on stderr
};

void PrintTo(const BadRetries& row, std::ostream* out) { *out << row.name; }

class BadRetriesTest : public ::testing::TestWithParam<BadRetries> {};

// A number of retries that is negative, not decimal or too large stops the
// run before any tool runs, exit status 2, naming where it came from.
TEST_P(BadRetriesTest, StopsBeforeAnyCase) {
  const ScenarioFolders folders;
  const SuiteRun run = run_suite(
      {.arguments = GetParam().arguments, .environment = GetParam().environment}, folders);
  EXPECT_EQ(run.exit_code, 2);
  const std::string_view err = run.stderr_bytes;
  EXPECT_EQ(err.substr(0, err.find('\n')), GetParam().error);
  EXPECT_TRUE(fs::is_empty(folders.record())) << "the tool ran";
}

INSTANTIATE_TEST_SUITE_P(
    Values, BadRetriesTest,
    ::testing::Values(
        BadRetries{"negative",
                   {"--retries", "-1"},
                   {},
                   "error: --retries: expected a decimal number, got '-1'"},
        BadRetries{"hexadecimal",
                   {"--retries", "0x2"},
                   {},
                   "error: --retries: expected a decimal number, got '0x2'"},
        BadRetries{"too_many",
                   {"--retries", "101"},
                   {},
                   "error: --retries: Value 101 not in range 0 to 100"},
        BadRetries{
            "variable_negative",
            {},
            {{"GOLDEN_LIVE_RETRIES", "-1"}},
            "error: GOLDEN_LIVE_RETRIES: expected a number of retries from 0 to 100, got '-1'"},
        BadRetries{
            "variable_word",
            {},
            {{"GOLDEN_LIVE_RETRIES", "two"}},
            "error: GOLDEN_LIVE_RETRIES: expected a number of retries from 0 to 100, got 'two'"}),
    [](const auto& param) { return param.param.name; });

// With one case at a time and every run of the tool failing, --fail-fast
// runs the first case alone: it fails, every other case is reported as not
// run, in the summary and in JUnit, and no tool starts after it.
TEST(FailFast, StopsStartingCasesAfterTheFirstFailure) {
  const ScenarioFolders folders;
  const fs::path report = folders.root() / "junit.xml";
  const SuiteRun run =
      run_suite({.arguments = {"--fail-fast", "--test-threads", "1", "--junit", report.string()},
                 .fault = "exit_77@any"},
                folders);
  EXPECT_EQ(run.exit_code, 1);
  ASSERT_EQ(run.report.outcomes.size(), 1u) << run.stdout_bytes;
  EXPECT_EQ(run.report.outcomes.begin()->first, all_case_names().front());
  EXPECT_NE(run.stdout_bytes.find("\nresult: 0 passed, 1 failed; stopped at the first failure "
                                  "(--fail-fast): " +
                                  std::to_string(case_count() - 1) + " not run\n"),
            std::string::npos)
      << run.stdout_bytes;
  EXPECT_EQ(std::distance(fs::directory_iterator(folders.record()), fs::directory_iterator()), 1)
      << "a tool ran after the first failure";
  const XmlQuery xml(report);
  EXPECT_EQ(xml.count("count(//testcase)"), static_cast<long>(case_count()));
  EXPECT_EQ(xml.count("count(//testcase/skipped[@message='not run: the run stopped at the first "
                      "failure (--fail-fast)'])"),
            static_cast<long>(case_count() - 1));
  EXPECT_TRUE(folders.leftovers_in_tmp().empty());
}

// Without --fail-fast the same tool fails every case: each one ran.
TEST(FailFast, OffByDefault) {
  const ScenarioFolders folders;
  const SuiteRun run =
      run_suite({.arguments = {"--test-threads", "1"}, .fault = "exit_77@any"}, folders);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.report.failed, case_count()) << run.stdout_bytes;
}

}  // namespace
}  // namespace golden_live_faults
