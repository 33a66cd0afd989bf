// Output the suite must capture whole and compare exactly: list stdout
// that differs from its golden file by line ends only, and megabytes on
// both streams.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "common/large_output.h"
#include "suite_run.h"

namespace golden_live_faults {
namespace {

/// The message golden_list_empty fails with, after a run with `fault`.
std::string list_empty_failure(const std::string& fault,
                               std::chrono::seconds time_limit = kSuiteTimeLimit) {
  const ScenarioFolders folders;
  const SuiteRun run = run_suite(
      {.arguments = {"--exact", "golden_list_empty"}, .fault = fault, .time_limit = time_limit},
      folders);
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_code, 1) << run.stdout_bytes;
  EXPECT_TRUE(folders.leftovers_in_tmp().empty());
  const auto message = run.report.messages.find("golden_list_empty");
  return message == run.report.messages.end() ? "(no failure reported)" : message->second;
}

std::string byte_count(std::size_t n) {
  return "(" + std::to_string(n) + (n == 1 ? " byte)" : " bytes)");
}

// One extra line end is a stdout mismatch that shows both lengths.
TEST(ListStdout, TrailingNewlineFails) {
  const std::string golden = golden_stdout("list_empty");
  const std::string message = list_empty_failure("list_stdout_trailing_newline");
  EXPECT_EQ(message.rfind("assertion `left == right` failed\n  left (actual):   ", 0), 0u)
      << message;
  EXPECT_NE(message.find(byte_count(golden.size() + 1) + "\n  right (expected): "),
            std::string::npos)
      << message;
  EXPECT_NE(message.find("first difference at byte " + std::to_string(golden.size()) +
                         ": left 0x0a, right end"),
            std::string::npos)
      << message;
}

// CR LF where the golden file has LF (or none) is a mismatch at the CR.
TEST(ListStdout, CrLfFails) {
  const std::string golden = golden_stdout("list_empty");
  const std::size_t first_lf = golden.find('\n');
  const std::string message = list_empty_failure("list_stdout_crlf");
  EXPECT_NE(message.find("\\r\\n"), std::string::npos) << message;
  const std::string where =
      first_lf == std::string::npos
          ? "first difference at byte " + std::to_string(golden.size()) + ": left 0x0d, right end"
          : "first difference at byte " + std::to_string(first_lf) + ": left 0x0d, right 0x0a";
  EXPECT_NE(message.find(where), std::string::npos) << message;
}

// Megabytes on both streams around the required text: captured whole, so
// the text at the very end is found.
TEST(LargeOutput, TextAfterEightMebibytesIsFound) {
  const ScenarioFolders folders;
  const SuiteRun run = run_suite(
      {.fault = "large_streams_around@psyche_download_exists", .time_limit = kLargeOutputTimeLimit},
      folders);
  ASSERT_FALSE(run.timed_out) << "deadlock on full pipes";
  EXPECT_EQ(run.exit_code, 0) << run.stdout_bytes.substr(0, 2000);
  EXPECT_EQ(run.report.passed, 15u);
}

// Megabytes without the required text: the message quotes the beginning
// and the end of stderr, byte for byte, says how much it left out between
// them, and holds none of stdout.
TEST(LargeOutput, FailureQuotesHeadAndTailOfTheStream) {
  const ScenarioFolders folders;
  const SuiteRun run = run_suite(
      {.fault = "large_streams_only@pulse_wait_too_short", .time_limit = kLargeOutputTimeLimit},
      folders);
  ASSERT_FALSE(run.timed_out) << "deadlock on full pipes";
  EXPECT_EQ(run.exit_code, 1);
  ASSERT_TRUE(run.report.messages.count("golden_pulse_wait_too_short"));
  const std::string whole =
      "pulse_wait_too_short stderr should contain minimum period message, got: " +
      large_output('e');
  const std::size_t head = 40 * 1024, tail = 8 * 1024;
  const std::string expected = whole.substr(0, head) + "\n[... " +
                               std::to_string(whole.size() - head - tail) +
                               " bytes of this message left out; --keep-failed keeps what the "
                               "tool printed ...]\n" +
                               whole.substr(whole.size() - tail);
  EXPECT_EQ(run.report.messages.at("golden_pulse_wait_too_short"), expected);
  EXPECT_EQ(run.stdout_bytes.find("o filler"), std::string::npos) << "stdout in the report";
  EXPECT_LT(run.stdout_bytes.size(), std::size_t{256} << 10);
  EXPECT_EQ(run.report.passed, 14u);
  EXPECT_TRUE(folders.leftovers_in_tmp().empty());
}

// Megabytes on list stdout: compared in full against the golden bytes.
TEST(LargeOutput, LargeListStdoutIsAMismatch) {
  const std::string message =
      list_empty_failure("large_streams_around@list_empty", kLargeOutputTimeLimit);
  EXPECT_NE(message.find(byte_count(kLargeOutputSize + golden_stdout("list_empty").size())),
            std::string::npos);
}

}  // namespace
}  // namespace golden_live_faults
