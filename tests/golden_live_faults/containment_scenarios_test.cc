// Tools that never end, leave processes behind or strike at the suite, and
// runs that end early (an interrupt, a report nobody can read): each run must
// end within its bound, say what happened, and leave no sandbox in TMPDIR and
// no process that carries the scenario's marker.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "suite_run.h"

namespace golden_live_faults {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using std::chrono::milliseconds;

std::size_t tools_started(const ScenarioFolders& folders) {
  return static_cast<std::size_t>(
      std::distance(fs::directory_iterator(folders.record()), fs::directory_iterator()));
}

// What every scenario checks: the bound, the status, nothing left behind.
void expect_ended_clean(const SuiteRun& run, const ScenarioFolders& folders, milliseconds within,
                        int exit_status) {
  EXPECT_FALSE(run.timed_out()) << "golden_live hung; report so far:\n"
                                << run.stdout_bytes << run.stderr_bytes;
  EXPECT_LT(run.elapsed, within) << run.stdout_bytes;
  EXPECT_EQ(run.exit_code, exit_status) << run.stdout_bytes << run.stderr_bytes;
  EXPECT_EQ(folders.leftovers_in_tmp(), std::vector<std::string>{}) << "sandboxes left in TMPDIR";
  EXPECT_EQ(folders.processes_left(), std::vector<std::string>{}) << "processes the tool started";
}

struct ToolScenario {
  std::string name;
  std::string fault;
  std::vector<std::string> arguments = {};
  milliseconds within = 5s;                 ///< the whole run ends before this
  milliseconds not_before = 0s;             ///< and not before this: a limit is waited out
  std::string failing_case = {};            ///< empty: every case passes
  std::vector<std::string> fragments = {};  ///< texts of its message
  std::string seal = {};                    ///< `--seal`, as in `SuiteRunSetup`
};

void PrintTo(const ToolScenario& scenario, std::ostream* out) { *out << scenario.fault; }

std::vector<ToolScenario> tool_scenarios() {
  return {
      // Killed at the limit, the case fails showing what the tool printed.
      {.name = "never_exits",
       .fault = "never_exits@list_empty",
       .arguments = {"--timeout", "2"},
       .within = 8s,
       .not_before = 2s,
       .failing_case = "golden_list_empty",
       .fragments = {"failed to run live.sh list: ", "time limit of 2 s (--timeout)",
                     "stdout so far: \"partial stdout\\n\" (15 bytes)",
                     "stderr so far: \"partial stderr\\n\" (15 bytes)"}},
      // A child in the tool's group holds stdout: ended with the group, at once.
      {.name = "child_holds_stdout", .fault = "child_holds_stdout@list_empty"},
      // A child in a session of its own holds both pipes: after the grace
      // period the case fails naming both.
      {.name = "setsid_child_holds_pipes",
       .fault = "setsid_child_holds_pipes@list_empty",
       .within = 8s,
       .not_before = 2s,
       .failing_case = "golden_list_empty",
       .fragments = {"failed to run live.sh list: ", "stdout and stderr",
                     "still held open by a process the tool started"},
       // Sealed, the run's namespace ends that child with the tool, at once
       // (SealedScenario.LeftoversInNamespacesOfTheirOwnEndWithTheirRun).
       .seal = "off"},
      // A daemon on /dev/null holds nothing, and is still ended with the run.
      {.name = "leave_daemon", .fault = "leave_daemon@list_psyches_empty"},
      // `kill 0` ends the tool's own group only: its case fails as a signal.
      {.name = "kill_group",
       .fault = "kill_group@list_empty",
       .failing_case = "golden_list_empty",
       .fragments = {"exit code mismatch for list_empty", "left (actual):   -1\n"}},
  };
}

class ToolScenarioTest : public ::testing::TestWithParam<ToolScenario> {};

TEST_P(ToolScenarioTest, EndsInTimeAndLeavesNothing) {
  const ToolScenario& scenario = GetParam();
  const ScenarioFolders folders;
  const SuiteRun run =
      run_suite({.arguments = scenario.arguments, .fault = scenario.fault, .seal = scenario.seal},
                folders);

  const bool fails = !scenario.failing_case.empty();
  expect_ended_clean(run, folders, scenario.within, fails ? 1 : 0);
  EXPECT_GE(run.elapsed, scenario.not_before);
  EXPECT_EQ(run.report.passed, case_count() - (fails ? 1 : 0)) << run.stdout_bytes;
  if (fails) {
    EXPECT_EQ(run.report.outcomes.count(scenario.failing_case), 1u) << run.stdout_bytes;
    const auto message = run.report.messages.find(scenario.failing_case);
    ASSERT_NE(message, run.report.messages.end()) << run.stdout_bytes;
    for (const std::string& fragment : scenario.fragments) {
      EXPECT_NE(message->second.find(fragment), std::string::npos)
          << "missing: " << fragment << "\nin:\n"
          << message->second;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Containment, ToolScenarioTest, ::testing::ValuesIn(tool_scenarios()),
                         [](const ::testing::TestParamInfo<ToolScenario>& param) {
                           return param.param.name;
                         });

struct StopScenario {
  std::string name;
  SuiteRunSetup setup;
  int exit_status;
  std::vector<std::string> out_fragments = {};  ///< texts of the report
  std::string err = {};                         ///< golden_live's whole stderr
  /// Or, where how many sandboxes exist depends on the threads' timing, a
  /// pattern the whole of stderr matches.
  std::string err_pattern = {};
  std::size_t most_tools_started = 0;
  milliseconds within = 6s;
  /// The case running, one at a time, when the interrupt comes: the cases
  /// before it pass, none after it starts. In `out_fragments` "{before}"
  /// stands for how many come before it and "{after}" for how many after;
  /// at most one tool more than "{before}" starts.
  std::string interrupted_case = {};
};

void PrintTo(const StopScenario& scenario, std::ostream* out) { *out << scenario.name; }

// golden_live started by bash, as "$0" "$@", with its stdout redirected.
std::vector<std::string> through_bash(const char* script) { return {"/bin/bash", "-c", script}; }

std::vector<StopScenario> stop_scenarios() {
  // The tools of the signal scenarios never end unless the suite ends them.
  const std::vector<std::pair<std::string, std::string>> slow = {{"FAKE_VESK_DELAY_MS", "60000"}};
  return {
      // Ctrl-C in a terminal: SIGINT to the suite's process group, while
      // golden_list_empty runs, one case at a time.
      {.name = "sigint_to_process_group",
       // A tool reaches the suite only unsealed.
       .setup = {.arguments = {"--test-threads", "1"},
                 .fault = "interrupt_suite_group@list_empty",
                 .seal = "off"},
       .exit_status = 130,
       .out_fragments = {"test golden_list_empty ... stopped\n",
                         "\nresult: {before} passed, 0 failed; interrupted by SIGINT: 1 stopped, "
                         "{after} not run\n"},
       .err = "golden_live: SIGINT: stopping the run; removing 1 sandbox (interrupt again to exit "
              "at once)\n",
       .interrupted_case = "golden_list_empty"},
      {.name = "sigterm_to_suite",
       .setup = {.arguments = {"--test-threads", "3"},
                 .fault = "terminate_suite@fork_invalid_src",
                 .environment = slow,
                 // A tool reaches the suite only unsealed.
                 .seal = "off"},
       .exit_status = 143,
       .out_fragments = {"test fork_invalid_src_id_rejected ... stopped\n",
                         "\nresult: 0 passed, 0 failed; interrupted by SIGTERM: "},
       .err_pattern = "golden_live: SIGTERM: stopping the run; removing [1-3] sandboxe?s? "
                      "\\(interrupt again to exit at once\\)\n",
       .most_tools_started = 3},
      {.name = "sighup_to_suite",
       .setup = {.arguments = {"--test-threads", "2"},
                 .fault = "hang_up_suite@fork_invalid_src",
                 .environment = slow,
                 // A tool reaches the suite only unsealed.
                 .seal = "off"},
       .exit_status = 129,
       .out_fragments = {"test fork_invalid_src_id_rejected ... stopped\n",
                         "\nresult: 0 passed, 0 failed; interrupted by SIGHUP: "},
       .err_pattern = "golden_live: SIGHUP: stopping the run; removing [12] sandboxe?s? "
                      "\\(interrupt again to exit at once\\)\n",
       .most_tools_started = 2},
      // The report cannot be written at all: nothing runs.
      {.name = "report_to_full_device",
       .setup = {.launcher = through_bash(R"(exec "$0" "$@" >/dev/full)")},
       .exit_status = 3,
       .err = "golden_live: cannot write the report: No space left on device\n"},
      {.name = "list_to_full_device",
       .setup = {.arguments = {"--list"}, .launcher = through_bash(R"(exec "$0" "$@" >/dev/full)")},
       .exit_status = 3,
       .err = "golden_live: cannot write the report: No space left on device\n"},
      {.name = "report_to_closed_stdout",
       .setup = {.launcher = through_bash(R"(exec "$0" "$@" >&-)")},
       .exit_status = 3,
       .err = "golden_live: cannot write the report: standard output is closed\n"},
      // The reader goes after the first line, while the first case runs.
      {.name = "report_into_head",
       .setup = {.arguments = {"--test-threads", "1"},
                 .environment = {{"FAKE_VESK_DELAY_MS", "300"}},
                 // The exit status is golden_live's, whatever head's.
                 .launcher = through_bash(R"("$0" "$@" | head -1; exit "${PIPESTATUS[0]}")")},
       .exit_status = 3,
       .out_fragments = {"\n"},
       .err = "golden_live: cannot write the report: Broken pipe\n",
       .most_tools_started = 2},
  };
}

class StopScenarioTest : public ::testing::TestWithParam<StopScenario> {};

TEST_P(StopScenarioTest, StopsCleanlyWithItsStatus) {
  const StopScenario& scenario = GetParam();
  const ScenarioFolders folders;
  const SuiteRun run = run_suite(scenario.setup, folders);

  expect_ended_clean(run, folders, scenario.within, scenario.exit_status);
  std::size_t most_tools_started = scenario.most_tools_started;
  std::size_t before = 0, after = 0;
  if (!scenario.interrupted_case.empty()) {
    const std::vector<std::string>& names = all_case_names();
    const auto at = std::find(names.begin(), names.end(), scenario.interrupted_case);
    ASSERT_NE(at, names.end()) << scenario.interrupted_case;
    before = static_cast<std::size_t>(at - names.begin());
    after = names.size() - before - 1;
    most_tools_started = before + 1;
  }
  for (std::string fragment : scenario.out_fragments) {
    for (const auto& [placeholder, count] :
         {std::pair<std::string, std::size_t>{"{before}", before}, {"{after}", after}}) {
      if (const std::size_t at = fragment.find(placeholder); at != std::string::npos) {
        fragment.replace(at, placeholder.size(), std::to_string(count));
      }
    }
    EXPECT_NE(run.stdout_bytes.find(fragment), std::string::npos)
        << "missing: " << fragment << "\nin:\n"
        << run.stdout_bytes;
  }
  if (scenario.err_pattern.empty()) {
    EXPECT_EQ(run.stderr_bytes, scenario.err);
  } else {
    EXPECT_TRUE(std::regex_match(std::string(run.stderr_bytes), std::regex(scenario.err_pattern)))
        << run.stderr_bytes;
  }
  EXPECT_LE(tools_started(folders), most_tools_started) << "a case started after the stop";
}

INSTANTIATE_TEST_SUITE_P(Stop, StopScenarioTest, ::testing::ValuesIn(stop_scenarios()),
                         [](const ::testing::TestParamInfo<StopScenario>& param) {
                           return param.param.name;
                         });

}  // namespace
}  // namespace golden_live_faults
