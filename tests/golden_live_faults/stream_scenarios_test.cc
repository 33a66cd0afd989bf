// Output the suite must capture whole and compare exactly: list stdout
// that differs from its golden file by line ends only, and megabytes on
// both streams.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/large_output.h"
#include "process/command.h"
#include "suite_run.h"
#include "test_support/file_contents.h"

namespace golden_live_faults {
namespace {

/// The message golden_list_empty fails with, after a run with `fault`.
std::string list_empty_failure(const std::string& fault,
                               std::chrono::seconds time_limit = kSuiteTimeLimit) {
  const ScenarioFolders folders;
  const SuiteRun run = run_suite(
      {.arguments = {"--exact", "golden_list_empty"}, .fault = fault, .time_limit = time_limit},
      folders);
  EXPECT_FALSE(run.timed_out());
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
  ASSERT_FALSE(run.timed_out()) << "deadlock on full pipes";
  EXPECT_EQ(run.exit_code, 0) << run.stdout_bytes.substr(0, 2000);
  EXPECT_EQ(run.report.passed, case_count());
}

// Megabytes without the required text: the message quotes the beginning
// and the end of stderr, byte for byte, says how much it left out between
// them, and holds none of stdout.
TEST(LargeOutput, FailureQuotesHeadAndTailOfTheStream) {
  const ScenarioFolders folders;
  const SuiteRun run = run_suite(
      {.fault = "large_streams_only@pulse_wait_too_short", .time_limit = kLargeOutputTimeLimit},
      folders);
  ASSERT_FALSE(run.timed_out()) << "deadlock on full pipes";
  EXPECT_EQ(run.exit_code, 1);
  ASSERT_TRUE(run.report.messages.count("golden_pulse_wait_too_short"));
  std::string whole = "pulse_wait_too_short stderr should contain minimum period message, got: " +
                      large_output('e');
  if (whole.back() != '\n') whole += '\n';
  whole +=
      "  required text: \"Minimum pulse period is 60 seconds\"\n  searched: stderr of the tool";
  const std::size_t head = 40 * 1024, tail = 8 * 1024;
  const std::string expected = whole.substr(0, head) + "\n[... " +
                               std::to_string(whole.size() - head - tail) +
                               " bytes of this message left out; --keep-failed keeps what the "
                               "tool printed ...]\n" +
                               whole.substr(whole.size() - tail);
  EXPECT_EQ(run.report.messages.at("golden_pulse_wait_too_short"), expected);
  EXPECT_EQ(run.stdout_bytes.find("o filler"), std::string::npos) << "stdout in the report";
  EXPECT_LT(run.stdout_bytes.size(), std::size_t{256} << 10);
  EXPECT_EQ(run.report.passed, case_count() - 1);
  EXPECT_TRUE(folders.leftovers_in_tmp().empty());
}

// Megabytes on list stdout: compared in full against the golden bytes.
TEST(LargeOutput, LargeListStdoutIsAMismatch) {
  const std::string message =
      list_empty_failure("large_streams_around@list_empty", kLargeOutputTimeLimit);
  EXPECT_NE(message.find(byte_count(kLargeOutputSize + golden_stdout("list_empty").size())),
            std::string::npos);
}

struct RunawayOutput {
  std::string name;
  std::string fault;   ///< aimed at golden_list_empty
  std::string stream;  ///< the one that passes the limit
};

void PrintTo(const RunawayOutput& row, std::ostream* out) { *out << row.name; }

/// The largest resident set of any child this test process has waited for,
/// golden_live and the tools it waited for included. Each test runs in a
/// process of its own, so this covers the current test only.
std::size_t peak_memory_of_children() {
  struct rusage usage {};
  ::getrusage(RUSAGE_CHILDREN, &usage);
  return static_cast<std::size_t>(usage.ru_maxrss) * 1024;  // KiB on Linux
}

class RunawayOutputTest : public ::testing::TestWithParam<RunawayOutput> {};

// A tool that prints without end, or a gibibyte: its case fails naming the
// stream and the limit, the others pass, and the run stays quick, small in
// memory and in its report, and leaves neither sandbox nor tool behind.
TEST_P(RunawayOutputTest, CaseFailsNamingStreamAndLimit) {
  // What a run takes with a correct tool, measured here because it depends
  // on the build: a child started by posix_spawn counts this process's
  // memory until it executes, and under a sanitizer that alone is far above
  // any fixed bound.
  {
    const ScenarioFolders clean;
    const SuiteRun baseline = run_suite({.arguments = {"--max-output", "1MiB"}}, clean);
    ASSERT_EQ(baseline.exit_code, 0) << baseline.stdout_bytes.substr(0, 2000);
  }
  const std::size_t baseline_peak = peak_memory_of_children();

  const ScenarioFolders folders;
  const auto start = std::chrono::steady_clock::now();
  const SuiteRun run = run_suite(
      {.arguments = {"--max-output", "1MiB"}, .fault = GetParam().fault + "@list_empty"}, folders);
  const auto took = std::chrono::steady_clock::now() - start;

  ASSERT_FALSE(run.timed_out()) << "golden_live hung on a runaway tool";
  EXPECT_EQ(run.exit_code, 1) << run.stdout_bytes.substr(0, 2000);
  EXPECT_EQ(run.report.passed, case_count() - 1);
  ASSERT_TRUE(run.report.messages.count("golden_list_empty")) << run.stdout_bytes.substr(0, 2000);
  EXPECT_EQ(run.report.messages.at("golden_list_empty"),
            "failed to run live.sh list: " + GetParam().stream +
                " passed the capture limit of 1048576 bytes (--max-output); the tool was cut off "
                "there");
  EXPECT_LT(run.stdout_bytes.size(), std::size_t{64} << 10);
  EXPECT_LT(took, std::chrono::seconds(20));
  // Two streams of 1 MiB at most, while the tool offered a gibibyte or more:
  // no process of the run grew by more than a few MiB beyond a clean run.
  EXPECT_LT(peak_memory_of_children(), baseline_peak + (std::size_t{16} << 20))
      << "clean run: " << baseline_peak;
  // The tool ran, and neither it nor anything of the run is left. (Its
  // recorded pid is its own namespace's when it runs sealed.)
  EXPECT_TRUE(folders.record_of("list_empty").has_value());
  EXPECT_EQ(folders.processes_left(), std::vector<std::string>{}) << "the runaway tool still runs";
  EXPECT_TRUE(folders.leftovers_in_tmp().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Runaway, RunawayOutputTest,
    ::testing::Values(RunawayOutput{"gibibyte_of_nul_on_stdout", "stdout_gibibyte_of_nul",
                                    "stdout"},
                      RunawayOutput{"endless_stderr", "stderr_endless", "stderr"}),
    [](const ::testing::TestParamInfo<RunawayOutput>& param) { return param.param.name; });

// The suite may hold up to --max-output of each stream, but not always
// find the memory: under an address-space limit, a tool printing a gibibyte
// fails its case at once naming the cause, the tool is killed with its
// group, the other cases pass and nothing is left.
TEST(StreamCapture, NoMemoryForTheOutputFailsTheCaseAtOnce) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's shadow memory does not fit under an address-space limit";
#endif
  const ScenarioFolders folders;
  const auto start = std::chrono::steady_clock::now();
  const SuiteRun run =
      run_suite({.arguments = {"--max-output", "2GiB", "--timeout", "120", "--test-threads", "2"},
                 .fault = "stdout_gibibyte_of_nul@list_empty",
                 .launcher = {"/bin/bash", "-c", "ulimit -v 700000 && exec \"$0\" \"$@\""}},
                folders);
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(run.timed_out());
  EXPECT_EQ(run.exit_code, 1) << run.stdout_bytes.substr(0, 2000) << run.stderr_bytes;
  EXPECT_EQ(run.report.passed, case_count() - 1) << run.stdout_bytes.substr(0, 4000);
  ASSERT_TRUE(run.report.messages.count("golden_list_empty")) << run.stdout_bytes.substr(0, 2000);
  const std::string& message = run.report.messages.at("golden_list_empty");
  EXPECT_EQ(message.rfind("failed to run live.sh list: the suite ran out of memory holding what "
                          "the tool printed (",
                          0),
            0u)
      << message;
  EXPECT_NE(message.find(" bytes of stderr read; --max-output bounds it), so the tool was killed "
                         "with every process it started"),
            std::string::npos)
      << message;
  EXPECT_LT(took, std::chrono::seconds(30)) << "the case waited for its time limit";
  EXPECT_TRUE(folders.record_of("list_empty").has_value());
  EXPECT_TRUE(folders.leftovers_in_tmp().empty());
  EXPECT_EQ(folders.processes_left(), std::vector<std::string>{}) << "the tool still runs";
}

using test_support::file_contents;

struct KeptSandbox {
  std::string name;
  std::vector<std::string> arguments;  ///< besides --keep-failed
  std::string fault;                   ///< aimed at golden_list_empty
  std::string stdout_actual;
  std::string stderr_actual;
};

void PrintTo(const KeptSandbox& row, std::ostream* out) { *out << row.name; }

class KeepFailedTest : public ::testing::TestWithParam<KeptSandbox> {};

// --keep-failed keeps the failing case's sandbox and no other, with what the
// tool printed, whole up to the capture limit, in the suite's folder beside
// it, and names both in the report.
TEST_P(KeepFailedTest, KeepsOnlyTheFailingSandboxWithTheStreams) {
  const ScenarioFolders folders;
  std::vector<std::string> arguments = {"--keep-failed"};
  arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
  // Megabytes are written twice over here: into the report's copies and the sandbox's.
  const SuiteRun run = run_suite({.arguments = arguments,
                                  .fault = GetParam().fault + "@list_empty",
                                  .time_limit = kLargeOutputTimeLimit},
                                 folders);

  ASSERT_FALSE(run.timed_out());
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.report.passed, case_count() - 1) << run.stdout_bytes.substr(0, 2000);
  const std::vector<std::string> left = folders.leftovers_in_tmp();
  ASSERT_EQ(left.size(), 2u) << testing::PrintToString(left);
  const KeptHome kept = kept_home(folders);
  ASSERT_FALSE(kept.home.empty() || kept.evidence.empty()) << testing::PrintToString(left);
  const std::string evidence = kept.evidence.string();
  EXPECT_NE(run.stdout_bytes.find("test golden_list_empty ... FAILED\n    sandbox kept: " +
                                  kept.home.string() + "; what the tool printed is in " +
                                  evidence + "/stdout.actual and " + evidence +
                                  "/stderr.actual\n"),
            std::string::npos)
      << run.stdout_bytes.substr(0, 2000);
  EXPECT_TRUE(file_contents(kept.evidence / "stdout.actual") == GetParam().stdout_actual)
      << "stdout.actual differs from what the tool printed";
  EXPECT_TRUE(file_contents(kept.evidence / "stderr.actual") == GetParam().stderr_actual)
      << "stderr.actual differs from what the tool printed";
  EXPECT_TRUE(std::filesystem::is_regular_file(kept.home / ".claude" / "settings.json"));
  EXPECT_LT(run.stdout_bytes.size(), std::size_t{64} << 10);
}

INSTANTIATE_TEST_SUITE_P(
    KeepFailed, KeepFailedTest,
    ::testing::Values(
        KeptSandbox{
            "megabytes_whole", {}, "large_streams_only", large_output('o'), large_output('e')},
        KeptSandbox{"runaway_up_to_the_limit",
                    {"--max-output", "64KiB"},
                    "stdout_gibibyte_of_nul",
                    (golden_stdout("list_empty") + std::string(std::size_t{64} << 10, '\0'))
                        .substr(0, std::size_t{64} << 10),
                    "No online live agents. Pass --all to include offline.\n"}),
    [](const ::testing::TestParamInfo<KeptSandbox>& param) { return param.param.name; });

// The rerun.sh kept beside the sandbox, run with sh from an environment like
// golden_live's own, prints byte for byte what the tool printed in the case,
// from the case's working directory (the sandbox home, or the repo folder a
// fork case makes); the failure names the script before how to run the case
// alone.
TEST(KeepFailed, RerunScriptReproducesTheToolsRun) {
  const struct {
    std::string fault;
    std::string failing_case;
    int exit_code;  ///< what the tool exits with under the fault
  } rows[] = {
      {"list_stdout_table_crlf", "golden_list_empty", golden_exit_code("list_empty")},
      {"lower_case_stderr@fork_no_context", "fork_no_context_exits_1", 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.fault);
    const ScenarioFolders folders;
    const SuiteRun run = run_suite({.arguments = {"--keep-failed"}, .fault = row.fault}, folders);
    ASSERT_FALSE(run.timed_out());
    EXPECT_EQ(run.report.failed, 1u) << run.stdout_bytes;
    const KeptHome kept = kept_home(folders);
    ASSERT_FALSE(kept.home.empty() || kept.evidence.empty())
        << testing::PrintToString(folders.leftovers_in_tmp());
    const std::filesystem::path script = kept.evidence / "rerun.sh";
    EXPECT_NE(run.stdout_bytes.find(
                  ")\nrun the tool again by hand as the case ran it: sh " + script.string() +
                  "\nrun this case alone: golden_live --exact " + row.failing_case + "\n"),
              std::string::npos)
        << run.stdout_bytes;

    const auto again = golden_live::Command("/bin/sh")
                           .arg(script.string())
                           .env("VESK_BINARY", FAKE_VESK_BINARY)
                           .env("FAKE_VESK_FAULT", row.fault)
                           .env("FAKE_VESK_RECORD_DIR", folders.record().string())
                           .env("FAKE_VESK_OUTSIDE", folders.outside().string())
                           .env("TMPDIR", folders.tmp().string())
                           .timeout(std::chrono::seconds(10))
                           .run();
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(std::string_view(again->stdout_bytes),
              file_contents(kept.evidence / "stdout.actual"));
    EXPECT_EQ(std::string_view(again->stderr_bytes),
              file_contents(kept.evidence / "stderr.actual"));
    EXPECT_EQ(again->exit_code, row.exit_code);
  }
}

}  // namespace
}  // namespace golden_live_faults
