#include "golden/exit_check.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdint>
#include <optional>
#include <string>

#include "check/failure.h"

namespace golden_live {
namespace {

std::string failure_of(const ToolRun& run, std::int32_t expected, std::string_view text = {}) {
  try {
    check_exit_code(run, expected, text);
  } catch (const Failure& failure) {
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
  killed.end = RunEnd::signalled;
  killed.signal = SIGKILL;
  ToolRun timed_out = killed;
  timed_out.end = RunEnd::timed_out;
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

// A Windows exit code that is a status is named, always in hex: the common
// start failures and crashes by what they mean, any other 0xC....... code by
// its number alone; a code the tool chose is no status.
TEST(WindowsExitStatus, NamesStatusesInHex) {
  const struct {
    std::uint32_t code;
    std::optional<std::string> text;
  } rows[] = {
      {0xC0000135, "the tool could not start: 0xC0000135 (a DLL it needs was not found)"},
      {0xC0000139,
       "the tool could not start: 0xC0000139 (an entry point was not found in a DLL it loads)"},
      {0xC000007B,
       "the tool could not start: 0xC000007B (a bad image: an executable or DLL for another "
       "architecture, or not a valid image)"},
      {0xC0000142, "the tool could not start: 0xC0000142 (a DLL it loads failed to initialise)"},
      {0xC0000005, "the tool crashed: exception 0xC0000005 (access violation)"},
      {0xC0000409,
       "the tool crashed: exception 0xC0000409 (stack buffer overrun, or a fail-fast exit "
       "(abort))"},
      {0x80000003, "the tool crashed: exception 0x80000003 (breakpoint)"},
      {0xC0000017, "the tool ended with status 0xC0000017"},
      {0xCFFFFFFF, "the tool ended with status 0xCFFFFFFF"},
      {0xE06D7363, "the tool crashed: exception 0xE06D7363 (a C++ exception that was not caught)"},
      {0xE0434352, "the tool ended with status 0xE0434352"},
      {0xEFFFFFFF, "the tool ended with status 0xEFFFFFFF"},
      {0xDFFFFFFF, std::nullopt},
      {0, std::nullopt},
      {1, std::nullopt},
      {255, std::nullopt},
      {0x80000004, std::nullopt},
      {0xBFFFFFFF, std::nullopt},
      {0xFFFFFFFF, std::nullopt},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(windows_exit_status(static_cast<std::int32_t>(row.code)), row.text) << row.code;
  }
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
