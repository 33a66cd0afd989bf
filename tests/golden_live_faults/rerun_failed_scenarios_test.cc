// The record of failed cases and --rerun-failed, as a black box: a run
// records its failures, the next --rerun-failed runs exactly those, and a
// record that is missing, corrupt or where a sealed tool could write it is
// never used.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "suite_run.h"

namespace golden_live_faults {
namespace {

namespace fs = std::filesystem;

std::set<std::string> reported_names(const SuiteRun& run) {
  std::set<std::string> names;
  for (const auto& [name, passed] : run.report.outcomes) names.insert(name);
  return names;
}

// The first line the run wrote to stderr.
std::string first_error_line(const SuiteRun& run) {
  const std::string_view err = run.stderr_bytes;
  return std::string(err.substr(0, err.find('\n')));
}

// Two cases fail; the next --rerun-failed runs those two and no other, and
// once they pass, the one after says there is nothing left to rerun.
TEST(RerunFailed, RunsExactlyTheCasesThatFailedLastTime) {
  const ScenarioFolders folders;
  const SuiteRun first = run_suite({.fault = "exit_77@list_empty,exit_77@unknown_cmd"}, folders);
  ASSERT_EQ(first.exit_code, 1) << first.stdout_bytes;

  const SuiteRun rerun = run_suite({.arguments = {"--rerun-failed"}}, folders);
  EXPECT_EQ(rerun.exit_code, 0) << rerun.stdout_bytes << rerun.stderr_bytes;
  EXPECT_EQ(reported_names(rerun),
            (std::set<std::string>{"golden_list_empty", "golden_unknown_cmd"}));
  EXPECT_EQ(rerun.report.filtered_out, case_count() - 2);

  const SuiteRun nothing_left = run_suite({.arguments = {"--rerun-failed"}}, folders);
  EXPECT_EQ(nothing_left.exit_code, 0);
  EXPECT_NE(
      nothing_left.stderr_bytes.find("--rerun-failed: no case failed in the last recorded run"),
      std::string::npos)
      << nothing_left.stderr_bytes;
  EXPECT_TRUE(nothing_left.report.outcomes.empty()) << nothing_left.stdout_bytes;
  EXPECT_TRUE(folders.leftovers_in_tmp().empty());
}

// A filtered run records its own failures, which replace the last ones.
TEST(RerunFailed, AFilteredRunRecordsItsFailures) {
  const ScenarioFolders folders;
  run_suite({.fault = "exit_77@list_empty,exit_77@unknown_cmd"}, folders);
  run_suite({.arguments = {"--exact", "golden_unknown_cmd"}, .fault = "exit_77@unknown_cmd"},
            folders);
  const SuiteRun rerun = run_suite({.arguments = {"--rerun-failed"}}, folders);
  EXPECT_EQ(reported_names(rerun), (std::set<std::string>{"golden_unknown_cmd"}))
      << rerun.stdout_bytes;
}

// No run has recorded anything yet: a clear refusal, exit status 2.
TEST(RerunFailed, WithoutARecordIsRefused) {
  const ScenarioFolders folders;
  const SuiteRun run = run_suite({.arguments = {"--rerun-failed"}}, folders);
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(first_error_line(run),
            "error: --rerun-failed: no run has recorded its failed cases yet (" +
                (folders.state() / "failed_cases").string() + " does not exist)");
  EXPECT_TRUE(fs::is_empty(folders.record())) << "the tool ran";
}

struct CorruptRecord {
  std::string name;
  std::string text;   ///< what the record holds
  std::string where;  ///< ":<line>: <what>" after the file's path
};

void PrintTo(const CorruptRecord& row, std::ostream* out) { *out << row.name; }

class CorruptRecordTest : public ::testing::TestWithParam<CorruptRecord> {};

// A record the suite did not write as it stands is never used: the run
// stops before any case, exit status 2, naming the file and the line.
TEST_P(CorruptRecordTest, IsRefusedWithItsLine) {
  const ScenarioFolders folders;
  const fs::path record = folders.state() / "failed_cases";
  {
    std::ofstream out(record, std::ios::binary);
    out << GetParam().text;
  }
  const SuiteRun run = run_suite({.arguments = {"--rerun-failed"}}, folders);
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(first_error_line(run),
            "error: --rerun-failed: " + record.string() + GetParam().where +
                "; run the suite without --rerun-failed to record its failed cases afresh");
  EXPECT_TRUE(fs::is_empty(folders.record())) << "the tool ran";
}

const std::string kHeader = "# golden_live: the cases that failed in the last run\n";

INSTANTIATE_TEST_SUITE_P(
    Records, CorruptRecordTest,
    ::testing::Values(
        CorruptRecord{"empty", "", ":1: not a record of failed cases"},
        CorruptRecord{"other_file", "golden_list_empty\n", ":1: not a record of failed cases"},
        CorruptRecord{"not_a_name", kHeader + "golden_list_empty\n--exact x\n",
                      ":3: not a case name"},
        CorruptRecord{"blank_line", kHeader + "\n", ":2: not a case name"},
        CorruptRecord{"cut_short", kHeader + "golden_list_empty",
                      ":2: the last line has no line end"},
        CorruptRecord{"named_twice", kHeader + "golden_list_empty\ngolden_list_empty\n",
                      ":3: golden_list_empty is named twice"}),
    [](const auto& param) { return param.param.name; });

// A state folder that sealed tools may write (here a --writable folder)
// holds no record: the run says so and writes none, and --rerun-failed
// refuses to read one from there.
TEST(RerunFailed, NoRecordWhereAToolMayWrite) {
  const ScenarioFolders folders;
  const std::vector<std::pair<std::string, std::string>> state_in_writable = {
      {"GOLDEN_LIVE_STATE_DIR", folders.record().string()}};
  const SuiteRun run =
      run_suite({.fault = "exit_77@list_empty", .environment = state_in_writable}, folders);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(
      run.stderr_bytes.find("warning: the failed cases are not recorded for --rerun-failed: " +
                            folders.record().string() + " lies in the writable folder"),
      std::string::npos)
      << run.stderr_bytes;
  EXPECT_FALSE(fs::exists(folders.record() / "failed_cases"));

  const SuiteRun rerun =
      run_suite({.arguments = {"--rerun-failed"}, .environment = state_in_writable}, folders);
  EXPECT_EQ(rerun.exit_code, 2);
  EXPECT_EQ(
      first_error_line(rerun).rfind("error: --rerun-failed: no record of failed cases is kept: " +
                                        folders.record().string() + " lies in the writable folder",
                                    0),
      0u)
      << rerun.stderr_bytes;
}

}  // namespace
}  // namespace golden_live_faults
