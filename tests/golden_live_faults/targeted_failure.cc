/*
 * Compares the report that run_suite parsed with the suite's own case list, first by totals and
 * then case by case. The checks are non-fatal, so one call can show several mismatches before it
 * returns the message.
 */
#include "targeted_failure.h"

#include <gtest/gtest.h>

namespace golden_live_faults {

std::optional<std::string> expect_only_failure(const SuiteRun& run, const ScenarioFolders& folders,
                                               const std::string& failing_case) {
  // Stands before the timeout return, so a killed run is checked for leftovers too.
  EXPECT_TRUE(folders.leftovers_in_tmp().empty()) << "sandbox left behind in TMPDIR";
  if (run.timed_out()) return std::nullopt;  // run_suite has reported it
  const bool expect_failure = !failing_case.empty();
  EXPECT_EQ(run.exit_code, expect_failure ? 1 : 0) << run.stdout_bytes << run.stderr_bytes;
  EXPECT_EQ(run.report.running, case_count());
  EXPECT_EQ(run.report.passed, case_count() - (expect_failure ? 1 : 0));
  EXPECT_EQ(run.report.failed, expect_failure ? 1u : 0u);
  // Together with the loop below, this also catches a reported name that the list lacks.
  EXPECT_EQ(run.report.outcomes.size(), case_count()) << run.stdout_bytes;
  for (const std::string& name : all_case_names()) {
    const auto outcome = run.report.outcomes.find(name);
    if (outcome == run.report.outcomes.end()) {
      ADD_FAILURE() << name << " not reported";
      continue;
    }
    const auto message = run.report.messages.find(name);
    // An empty `failing_case` equals no listed name, so a pass is then expected of each.
    EXPECT_EQ(outcome->second, name != failing_case)
        << name << ": " << (message == run.report.messages.end() ? "" : message->second);
  }
  if (!expect_failure) return std::nullopt;
  const auto message = run.report.messages.find(failing_case);
  if (message == run.report.messages.end()) {
    ADD_FAILURE() << failing_case << " has no failure section\n" << run.stdout_bytes;
    return std::nullopt;
  }
  return message->second;
}

}  // namespace golden_live_faults
