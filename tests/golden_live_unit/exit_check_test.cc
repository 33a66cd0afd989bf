#include "process/exit_check.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "harness/failure.h"

namespace golden_live {
namespace {

std::string failure_of(const ToolRun& run, std::int32_t expected, std::string_view text = {}) {
  try {
    check_exit_code(run, expected, text);
  } catch (const harness::Failure& failure) {
    return failure.message();
  }
  return "<no failure>";
}

struct ExitRow {
  const char* scenario;
  ToolRun run;
  std::int32_t expected;
  std::string message;
};

// The equality report stays as check_eq gives it; the cause follows it: how
// the tool ended, then its stderr.
TEST(CheckExitCode, CauseFollowsTheReport) {
  ToolRun exited;
  exited.exit_code = 3;
  exited.stderr_bytes = "boom\n";
  ToolRun killed;
  killed.signal = SIGKILL;
  ToolRun timed_out = killed;
  timed_out.timed_out = true;
  timed_out.stderr_bytes = "waiting\r\n";
  const ExitRow rows[] = {
      {"an exit code", exited, 0,
       "assertion `left == right` failed: exit code mismatch for list_empty\n"
       "  left (actual):   3\n  right (expected): 0\n"
       "  stderr of the tool: \"boom\\n\" (5 bytes)"},
      {"a signal", killed, 1,
       "assertion `left == right` failed: exit code mismatch for list_empty\n"
       "  left (actual):   -1\n  right (expected): 1\n"
       "  the tool was ended by signal 9 (SIGKILL)\n  stderr of the tool: \"\" (0 bytes)"},
      {"the time limit, not the signal it took", timed_out, 0,
       "assertion `left == right` failed: exit code mismatch for list_empty\n"
       "  left (actual):   -1\n  right (expected): 0\n"
       "  the tool was killed when its time limit passed (--timeout)\n"
       "  stderr of the tool: \"waiting\\r\\n\" (9 bytes)"},
  };
  for (const ExitRow& row : rows) {
    EXPECT_EQ(failure_of(row.run, row.expected, "exit code mismatch for list_empty"), row.message)
        << row.scenario;
  }
  EXPECT_EQ(failure_of(exited, 3), "<no failure>");
}

// Stderr up to 4 KiB is shown whole; longer, its last 2 KiB, cut on a
// character boundary, with both sizes.
TEST(CheckExitCode, LongStderrShowsItsEnd) {
  ToolRun run;
  run.exit_code = 1;
  run.stderr_bytes = std::string(4096, 'a');
  EXPECT_NE(failure_of(run, 0).find("  stderr of the tool: \"" + std::string(4096, 'a') +
                                    "\" (4096 bytes)"),
            std::string::npos);

  // The cut 2048 bytes before the end falls inside the euro sign.
  run.stderr_bytes = std::string(9000, 'a') + "\xE2\x82\xAC" + std::string(2042, 'z') + "end\n";
  const std::string message = failure_of(run, 0);
  const std::string expected_end = "\n  stderr of the tool, its last 2049 of 11049 bytes: ...\"" +
                                   std::string("\xE2\x82\xAC") + std::string(2042, 'z') +
                                   "end\\n\"";
  ASSERT_GT(message.size(), expected_end.size());
  EXPECT_EQ(message.substr(message.size() - expected_end.size()), expected_end);
}

}  // namespace
}  // namespace golden_live
