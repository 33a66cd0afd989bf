// What a hostile tool or a careless command line must never do through the
// suite: write through links it planted, empty a folder it mounted into its
// sandbox, drive the terminal through the report, or turn a forgotten value
// into a whole run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "suite_run.h"

namespace golden_live_faults {
namespace {

namespace fs = std::filesystem;

struct PlantedEvidence {
  std::string fault;  ///< aimed at golden_list_empty
  /// Files the tool leaves in its home, with what they hold.
  std::vector<std::pair<std::string, std::string>> files;
};

void PrintTo(const PlantedEvidence& row, std::ostream* out) { *out << row.fault; }

class PlantedEvidenceTest : public ::testing::TestWithParam<PlantedEvidence> {};

// The tool plants, where --keep-failed once wrote its evidence, links to a
// file outside and to nothing, or files of its own (stdout.actual, and a
// rerun.sh of its commands). The suite writes its evidence into a folder of
// its own beside the kept home, made after the tool ended; nothing outside
// changes or appears, the tool's files stay as they are, and the report
// names only what the suite wrote.
TEST_P(PlantedEvidenceTest, KeptEvidenceIsTheSuitesOwn) {
  const PlantedEvidence& row = GetParam();
  const ScenarioFolders folders;
  const fs::path precious = folders.outside() / "precious.txt";
  { std::ofstream(precious) << "keep me\n"; }
  const SuiteRun run = run_suite(
      {.arguments = {"--keep-failed", "--exact", "golden_list_empty"}, .fault = row.fault},
      folders);
  ASSERT_FALSE(run.timed_out());
  EXPECT_EQ(run.exit_code, 1) << run.stdout_bytes;
  EXPECT_EQ(file_contents(precious), "keep me\n");
  EXPECT_FALSE(fs::exists(folders.outside() / "made-by-the-suite"));

  const KeptHome kept = kept_home(folders);
  ASSERT_FALSE(kept.home.empty()) << testing::PrintToString(folders.leftovers_in_tmp());
  ASSERT_FALSE(kept.evidence.empty()) << testing::PrintToString(folders.leftovers_in_tmp());
  for (const auto& [name, text] : row.files) EXPECT_EQ(file_contents(kept.home / name), text);
  EXPECT_EQ(file_contents(kept.evidence / "stdout.actual"), golden_stdout("list_empty"));
  EXPECT_EQ(file_contents(kept.evidence / "stderr.actual"),
            "No online live agents. Pass --all to include offline.\n");
  EXPECT_TRUE(file_contents(kept.evidence / "rerun.sh")
                  .starts_with("#!/bin/sh\n# The run of the tool by case golden_list_empty"));

  const std::string evidence = kept.evidence.string();
  EXPECT_NE(run.stdout_bytes.find("    sandbox kept: " + kept.home.string() +
                                  "; what the tool printed is in " + evidence +
                                  "/stdout.actual and " + evidence + "/stderr.actual\n"),
            std::string::npos)
      << run.stdout_bytes;
  EXPECT_NE(run.stdout_bytes.find("run the tool again by hand as the case ran it: sh " + evidence +
                                  "/rerun.sh\n"),
            std::string::npos)
      << run.stdout_bytes;
  EXPECT_EQ(run.stdout_bytes.find((kept.home / "rerun.sh").string()), std::string::npos)
      << run.stdout_bytes;
  EXPECT_EQ(run.stdout_bytes.find("File exists"), std::string::npos) << run.stdout_bytes;
}

INSTANTIATE_TEST_SUITE_P(NoHarm, PlantedEvidenceTest,
                         ::testing::Values(PlantedEvidence{"plant_evidence_links@list_empty", {}},
                                           PlantedEvidence{
                                               "plant_evidence_files@list_empty",
                                               {{"stdout.actual", "planted by the tool\n"},
                                                {"rerun.sh", "echo planted by the tool\n"}}}),
                         [](const ::testing::TestParamInfo<PlantedEvidence>& param) {
                           return param.param.fault.substr(0, param.param.fault.find('@'));
                         });

// A tool running as root bind-mounts a folder of the machine into its
// sandbox: the clean-up detaches the mount and never empties the folder.
TEST(NoHarm, RemovalNeverCrossesAMount) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can bind-mount; the tool cannot as this user";
  const ScenarioFolders folders;
  fs::create_directories(folders.outside() / "canary");
  { std::ofstream(folders.outside() / "canary" / "bird.txt") << "alive\n"; }
  const SuiteRun run = run_suite(
      {.arguments = {"--exact", "golden_list_empty"}, .fault = "bind_mount_outside@list_empty"},
      folders);
  ASSERT_FALSE(run.timed_out());
  EXPECT_EQ(run.exit_code, 0) << run.stdout_bytes << run.stderr_bytes;
  EXPECT_EQ(file_contents(folders.outside() / "canary" / "bird.txt"), "alive\n");
  EXPECT_TRUE(folders.leftovers_in_tmp().empty());
  const std::string mounts = file_contents("/proc/self/mountinfo");
  ASSERT_FALSE(mounts.empty());
  EXPECT_EQ(mounts.find(folders.tmp().string()), std::string::npos) << "a mount is left";
}

// What a tool prints reaches the console as text, never as control: a
// failure that quotes its stderr shows ESC, CR, NUL, BEL, DEL and the C1
// introducer as escapes, so no forged "ok" can overwrite the FAILED line.
TEST(NoHarm, ConsoleShowsToolOutputButNeverObeysIt) {
  const ScenarioFolders folders;
  const SuiteRun run = run_suite({.arguments = {"--exact", "golden_list_empty", "--color", "never"},
                                  .fault = "forge_console_stderr@list_empty"},
                                 folders);
  ASSERT_FALSE(run.timed_out());
  EXPECT_EQ(run.exit_code, 1) << run.stdout_bytes;
  for (const char c : run.stdout_bytes) {
    const auto byte = static_cast<unsigned char>(c);
    EXPECT_FALSE((byte < 0x20 && byte != '\n' && byte != '\t') || byte == 0x7f)
        << "raw control byte " << static_cast<int>(byte) << " in:\n"
        << run.stdout_bytes;
  }
  EXPECT_EQ(run.stdout_bytes.find("\xC2\x9B"), std::string::npos);
  EXPECT_NE(run.stdout_bytes.find(R"(\u{1b}[2K\u{1b}[1A\rtest golden_list_empty ... ok\0)"),
            std::string::npos)
      << run.stdout_bytes;
  EXPECT_NE(run.stdout_bytes.find("test golden_list_empty ... FAILED\n"), std::string::npos);
}

// `--junit --list`: the report's path was forgotten. The run stops with a
// usage error instead of running every case and writing a file "--list".
TEST(NoHarm, OptionInPlaceOfAValueIsAUsageError) {
  const ScenarioFolders folders;
  const SuiteRun run = run_suite({.arguments = {"--junit", "--list"}}, folders);
  ASSERT_FALSE(run.timed_out());
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.stderr_bytes.rfind("error: --junit: expected PATH, got the option '--list'\n", 0),
            0u)
      << run.stderr_bytes;
  EXPECT_FALSE(fs::exists(folders.cwd() / "--list"));
  EXPECT_TRUE(fs::is_empty(folders.record())) << "a tool ran";
}

// Under a process limit that lets only some of the worker threads start
// (`ulimit -u`, which binds only an unprivileged user), the run goes on with
// those that did, says so once, reports every case and leaves nothing.
TEST(NoHarm, RefusedThreadsEndInACompleteReport) {
  const ScenarioFolders folders;
  const auto launcher = as_nobody(folders, "ulimit -u 3", /*own_user=*/true);
  if (const auto* why = std::get_if<std::string>(&launcher)) GTEST_SKIP() << *why;
  const SuiteRun run = run_suite({.arguments = {"--test-threads", "16"},
                                  .launcher = std::get<std::vector<std::string>>(launcher)},
                                 folders);
  ASSERT_FALSE(run.timed_out());
  EXPECT_TRUE(run.exit_code == 0 || run.exit_code == 1) << run.stdout_bytes << run.stderr_bytes;
  EXPECT_EQ(run.stderr_bytes.rfind("warning: could start only ", 0), 0u) << run.stderr_bytes;
  EXPECT_EQ(run.stderr_bytes.find('\n'), run.stderr_bytes.size() - 1) << run.stderr_bytes;
  EXPECT_EQ(run.report.outcomes.size(), all_case_names().size()) << run.stdout_bytes;
  ASSERT_TRUE(run.report.passed && run.report.failed) << run.stdout_bytes;
  EXPECT_EQ(*run.report.passed + *run.report.failed, all_case_names().size());
  EXPECT_TRUE(folders.leftovers_in_tmp().empty());
  EXPECT_TRUE(folders.processes_left().empty());
}

// At a time limit the tool is first asked to end (SIGTERM), so that it can
// clean up; one that will not is killed about a second later. Either way
// the case fails with the time-limit message and nothing is left running.
TEST(NoHarm, TimeLimitAsksTheToolToEndBeforeKillingIt) {
  using namespace std::chrono_literals;
  struct Row {
    std::string fault;
    bool cleans_up;
    std::chrono::milliseconds at_least;
  };
  const Row rows[] = {{"never_exits_cleans_up_on_term", true, 1000ms},
                      {"never_exits_ignores_term", false, 2000ms}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.fault);
    const ScenarioFolders folders;
    const SuiteRun run = run_suite({.arguments = {"--exact", "golden_list_empty", "--timeout", "1"},
                                    .fault = row.fault + "@list_empty"},
                                   folders);
    ASSERT_FALSE(run.timed_out());
    EXPECT_EQ(run.exit_code, 1) << run.stdout_bytes;
    EXPECT_NE(run.stdout_bytes.find("time limit of 1 s"), std::string::npos) << run.stdout_bytes;
    EXPECT_EQ(fs::exists(folders.record() / "terminated"), row.cleans_up);
    EXPECT_GE(run.elapsed, row.at_least);
    EXPECT_LT(run.elapsed, row.at_least + 2500ms);
    EXPECT_TRUE(folders.processes_left().empty());
    EXPECT_TRUE(folders.leftovers_in_tmp().empty());
  }
}

// --keep-failed keeps the sandboxes of cases that failed, never those of
// cases an interrupt stopped: they have no verdict, and the interrupt
// promises that every sandbox goes.
TEST(NoHarm, InterruptUnderKeepFailedKeepsNoSandbox) {
  const ScenarioFolders folders;
  // A tool reaches the suite only unsealed; sealed, its signals stay in its run.
  const SuiteRun run = run_suite({.arguments = {"--keep-failed", "--test-threads", "1"},
                                  .fault = "interrupt_suite_group@list_empty",
                                  .seal = "off"},
                                 folders);
  ASSERT_FALSE(run.timed_out());
  EXPECT_EQ(run.exit_code, 130) << run.stdout_bytes << run.stderr_bytes;
  EXPECT_NE(run.stdout_bytes.find("test golden_list_empty ... stopped\n"), std::string::npos)
      << run.stdout_bytes;
  EXPECT_EQ(run.stdout_bytes.find("sandbox kept"), std::string::npos) << run.stdout_bytes;
  EXPECT_TRUE(folders.leftovers_in_tmp().empty());
  EXPECT_TRUE(folders.processes_left().empty());
}

// Ctrl-C says at once how many sandboxes the run is removing; a second
// Ctrl-C, while a sandbox of 100,000 files is being removed, ends the suite
// within a second, naming the sandbox it leaves, which is still there.
TEST(NoHarm, SecondInterruptExitsAtOnceNamingWhatIsLeft) {
  const ScenarioFolders folders;
  const fs::path made = folders.outside() / "tree-made";
  const fs::path took = folders.outside() / "second-to-exit-ms";
  const fs::path said = folders.outside() / "suite-stderr";
  // The first interrupt once the tool has filled its home; the second as
  // the clean-up has begun. The launcher times the second to the exit.
  const std::string script = "set -m\n\"$0\" \"$@\" 2>'" + said.string() +
                             "' & pid=$!\n"
                             "while [ ! -e '" +
                             made.string() +
                             "' ]; do sleep 0.02; done\n"
                             "kill -INT $pid; sleep 0.3\n"
                             "start=$(date +%s%N); kill -INT $pid; wait $pid; status=$?\n"
                             "echo $(( ($(date +%s%N) - start) / 1000000 )) > '" +
                             took.string() +
                             "'\n"
                             "exit $status\n";
  const SuiteRun run = run_suite({.arguments = {"--exact", "golden_list_empty"},
                                  .fault = "fill_home_then_wait@list_empty",
                                  .launcher = {"/bin/bash", "-c", script}},
                                 folders);
  ASSERT_FALSE(run.timed_out());
  EXPECT_EQ(run.exit_code, 130) << run.stdout_bytes << run.stderr_bytes;
  // The sandbox stays, and so does the run's entry in the registry of runs,
  // which has the next run remove it.
  ASSERT_TRUE(folders.registry_holds_a_run()) << testing::PrintToString(folders.leftovers_in_tmp());
  const std::vector<std::string> left = folders.sandboxes_left();
  ASSERT_EQ(left.size(), 1u) << file_contents(said);
  const fs::path sandbox = folders.tmp() / left[0];
  EXPECT_EQ(file_contents(said),
            "golden_live: SIGINT: stopping the run; removing 1 sandbox (interrupt again to exit "
            "at once)\ngolden_live: SIGINT again: exiting at once, leaving 1 sandbox:\n  " +
                sandbox.string() + "\n");
  EXPECT_LT(std::stol(file_contents(took)), 1000) << "ms from the second interrupt to the exit";
  EXPECT_TRUE(folders.processes_left().empty());
  std::error_code ignored;
  fs::remove_all(sandbox, ignored);
}

}  // namespace
}  // namespace golden_live_faults
