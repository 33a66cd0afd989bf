// The harness and the tool location, seen from outside: threads, filters,
// and VESK_BINARY values that make every case fail to start.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "suite_run.h"

namespace golden_live_faults {
namespace {

namespace fs = std::filesystem;

/// The start-failure text each case puts before ": <start error>".
const std::map<std::string, std::string>& start_failure_texts() {
  static const std::map<std::string, std::string> texts = {
      {"fork_invalid_src_id_rejected", "fork"},
      {"fork_no_context_exits_1", "fork"},
      {"golden_clear_psyche_none", "failed to run live.sh clear-psyche testid"},
      {"golden_context_save", "context-save failed"},
      {"golden_list_empty", "failed to run live.sh list"},
      {"golden_list_psyches_empty", "failed to run live.sh list-psyches"},
      {"golden_psyche_download_exists", "psyche-download failed"},
      {"golden_psyche_download_none", "failed to run live.sh psyche-download testid"},
      {"golden_pulse_wait_too_short", "failed to run live.sh pulse-wait 10"},
      {"golden_unknown_cmd", "failed to run vesk live foobar"},
      {"pick_spec_all_online_agents_emits_all_live", "pick-spec failed"},
      {"pick_spec_one_offline_agent_emits_auto", "pick-spec failed"},
      {"pick_spec_resolve_invalid_id_returns_error", "pick-spec --resolve failed"},
      {"pick_spec_three_offline_agents_emits_pick_sorted_by_recency", "pick-spec failed"},
      {"pick_spec_zero_agents_emits_prompt_new", "pick-spec failed"},
  };
  return texts;
}

/// Per case: "ok", or "FAILED: <message>".
std::map<std::string, std::string> verdicts(const SuiteRun& run) {
  std::map<std::string, std::string> out;
  for (const auto& [name, passed] : run.report.outcomes) {
    out[name] = passed ? "ok" : "FAILED: " + run.report.messages.at(name);
  }
  return out;
}

// Default threads and one at a time give the same verdict and message per
// case, with a correct tool and with a faulty one.
TEST(Harness, AllAtOnceAndOneAtATimeAgree) {
  for (const std::string fault :
       {"", "exit_77@fork_no_context", "auto_id_null", "context_not_saved"}) {
    const ScenarioFolders parallel_folders, serial_folders;
    const SuiteRun parallel = run_suite({.fault = fault}, parallel_folders);
    const SuiteRun serial =
        run_suite({.arguments = {"--test-threads", "1"}, .fault = fault}, serial_folders);
    ASSERT_FALSE(parallel.timed_out() || serial.timed_out());
    EXPECT_EQ(parallel.report.outcomes.size(), case_count()) << fault;
    EXPECT_EQ(verdicts(parallel), verdicts(serial)) << "fault: " << fault;
    EXPECT_EQ(parallel.exit_code, serial.exit_code) << fault;
    EXPECT_EQ(parallel.exit_code, fault.empty() ? 0 : 1) << fault;
    EXPECT_TRUE(parallel_folders.leftovers_in_tmp().empty());
    EXPECT_TRUE(serial_folders.leftovers_in_tmp().empty());
  }
}

// An exact filter runs that one case alone: a fault aimed at another case
// goes unseen, and the tool is started once.
TEST(Harness, ExactFilterRunsOneCaseAlone) {
  const ScenarioFolders folders;
  const SuiteRun run = run_suite(
      {.arguments = {"--exact", "golden_list_psyches_empty"}, .fault = "exit_77@list_empty"},
      folders);
  ASSERT_FALSE(run.timed_out());
  EXPECT_EQ(run.exit_code, 0) << run.stdout_bytes;
  EXPECT_NE(run.stdout_bytes.find("running 1 test\n"), std::string::npos) << run.stdout_bytes;
  EXPECT_EQ(run.report.filtered_out, case_count() - 1);
  EXPECT_EQ(run.report.outcomes,
            (std::map<std::string, bool>{{"golden_list_psyches_empty", true}}));
  EXPECT_EQ(run.report.passed, 1u);
  EXPECT_TRUE(folders.record_of("list_psyches_empty").has_value());
  EXPECT_EQ(std::distance(fs::directory_iterator(folders.record()), fs::directory_iterator()), 1);
}

// A filtered run of a failing case fails on its own, with exit status 1.
TEST(Harness, FilteredFailingCaseFailsAlone) {
  const ScenarioFolders folders;
  const SuiteRun run = run_suite(
      {.arguments = {"--exact", "golden_list_empty"}, .fault = "exit_77@list_empty"}, folders);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.report.outcomes, (std::map<std::string, bool>{{"golden_list_empty", false}}));
  EXPECT_EQ(run.report.failed, 1u);
}

struct UnstartableTool {
  std::string name;
  std::string vesk_binary;  ///< relative to the scenario's root when it starts with '@'
};

void PrintTo(const UnstartableTool& tool, std::ostream* out) {
  *out << "VESK_BINARY=" << tool.vesk_binary;
}

class UnstartableToolTest : public ::testing::TestWithParam<UnstartableTool> {};

// Every case fails with its own start-failure text, ": " and the error,
// and still leaves no sandbox behind.
TEST_P(UnstartableToolTest, EachCaseFailsWithItsStartFailureText) {
  const ScenarioFolders folders;
  std::string binary = GetParam().vesk_binary;
  if (!binary.empty() && binary.front() == '@')
    binary = (folders.root() / binary.substr(1)).string();
  const SuiteRun run = run_suite({.vesk_binary = binary}, folders);

  ASSERT_FALSE(run.timed_out());
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.report.failed, case_count());
  for (const auto& [name, text] : start_failure_texts()) {
    ASSERT_TRUE(run.report.messages.count(name)) << name << " has no failure section\n"
                                                 << run.stdout_bytes;
    const std::string& message = run.report.messages.at(name);
    EXPECT_EQ(message.rfind(text + ": ", 0), 0u) << name << ": " << message;
    // The call that failed: unsealed posix_spawn, sealed the execve of the
    // run's first process.
    EXPECT_TRUE(message.find(": posix_spawn: ") != std::string::npos ||
                message.find(": execve: ") != std::string::npos)
        << message;
  }
  EXPECT_TRUE(folders.leftovers_in_tmp().empty());
}

INSTANTIATE_TEST_SUITE_P(VeskBinary, UnstartableToolTest,
                         ::testing::Values(UnstartableTool{"empty", ""},
                                           UnstartableTool{"missing", "@no/such/vesk"},
                                           UnstartableTool{"not_executable", "@cwd"}),
                         [](const ::testing::TestParamInfo<UnstartableTool>& param) {
                           return param.param.name;
                         });

// A VESK_BINARY that is set but not valid UTF-8 names a tool the suite
// cannot run: the run stops before any case with exit status 2 and names the
// variable, rather than testing the default and reporting its results as if
// they were the named tool's.
TEST(Harness, NonUnicodeToolPathStopsTheRun) {
  const ScenarioFolders folders;
  const fs::path odd_name = folders.root() / "fake\xFF\xFEvesk";
  fs::create_symlink(FAKE_VESK_BINARY, odd_name);
  const SuiteRun run = run_suite({.vesk_binary = odd_name.string()}, folders);
  ASSERT_FALSE(run.timed_out());

  EXPECT_EQ(run.exit_code, 2) << run.stdout_bytes;
  EXPECT_EQ(run.stderr_bytes.rfind("error: VESK_BINARY is set but is not valid Unicode; ", 0), 0u)
      << run.stderr_bytes;
  EXPECT_EQ(run.stdout_bytes, "");
  EXPECT_TRUE(fs::is_empty(folders.record())) << "a tool ran";
  EXPECT_TRUE(folders.leftovers_in_tmp().empty());
}

// Time on the report. With --slow-after 1 a case whose tool takes 2 s is
// named while it runs and, when it passes, listed with its time after the
// summary; one that fails is not listed. --report-time puts each case's time
// on its line; without it the line is exactly as before, and a fast run
// lists nothing.
TEST(Harness, SlowCasesAreNamedAndPassingOnesListed) {
  const std::regex timed_ok(R"(\ntest golden_list_empty \.\.\. ok <[0-9]+\.[0-9]{2}s>\n)");
  const std::regex listed(
      "\nresult: [^\n]*\n[^\n]*\nslow cases that passed \\(over 1 second, --slow-after\\):\n"
      "    golden_list_empty <[0-9]+\\.[0-9]{2}s>\n\n$");
  const std::string named = "\ntest golden_list_empty is still running after 1 second\n";
  const struct {
    std::string name;
    std::vector<std::string> arguments;
    std::string fault;
    std::string delay_ms;
    bool named, listed, timed;
  } rows[] = {
      {"slow_pass", {"--slow-after", "1", "--report-time"}, "", "2000", true, true, true},
      {"slow_failure", {"--slow-after", "1"}, "exit_77@list_empty", "2000", true, false, false},
      // Well over what the case takes, even under a sanitizer on a busy machine.
      {"fast_pass", {"--slow-after", "8"}, "", "0", false, false, false},
      {"plain", {}, "", "0", false, false, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::string> arguments = row.arguments;
    arguments.insert(arguments.end(), {"--exact", "golden_list_empty"});
    const ScenarioFolders folders;
    const SuiteRun run = run_suite({.arguments = arguments,
                                    .fault = row.fault,
                                    .environment = {{"FAKE_VESK_DELAY_MS", row.delay_ms}}},
                                   folders);
    ASSERT_FALSE(run.timed_out());
    const std::string out(std::string_view(run.stdout_bytes));
    EXPECT_EQ(out.find(named) != std::string::npos, row.named) << out;
    EXPECT_EQ(std::regex_search(out, listed), row.listed) << out;
    EXPECT_EQ(out.find("slow cases") != std::string::npos, row.listed) << out;
    EXPECT_EQ(std::regex_search(out, timed_ok), row.timed) << out;
    if (!row.timed && row.fault.empty()) {
      EXPECT_NE(out.find("\ntest golden_list_empty ... ok\n"), std::string::npos) << out;
    }
    if (row.named) {
      EXPECT_LT(out.find(named), out.find("\ntest golden_list_empty ... ")) << out;
    }
  }
}

}  // namespace
}  // namespace golden_live_faults
