/*
 * Runs the harness inside the test process on small made-up cases and compares its exit status and
 * the text of both output streams. Most tests go through run_harness, which hands arguments and
 * cases to harness_main and returns what came back. Case bodies are lambdas that count or record
 * into locals of the test, so the test can tell afterwards what really ran. Settings that no
 * report line shows are read straight from parse_options instead. Tests with several threads use
 * atomic counters or a mutex, and sort case lines before comparing them, since the finishing order
 * is not fixed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "check/case_context.h"
#include "check/failure.h"
#include "harness/main_entry.h"
#include "harness/options.h"
#include "sandbox/remove_tree.h"
#include "sandbox/sandbox_home.h"
#include "test_support/text_lines.h"
#include "text/utf8.h"

namespace golden_live::harness {
namespace {

// The two streams are kept apart so that a test can require one of them to be empty or to match as
// a whole.
struct HarnessRun {
  int status;
  std::string out;
  std::string err;
};

// The streams are read only after harness_main has returned, so the texts are complete. Cases may
// capture locals of the test by reference, because those outlive this call. A test that needs a
// preamble calls harness_main itself.
HarnessRun run_harness(const std::vector<std::string>& args, const std::vector<TestCase>& cases) {
  std::ostringstream out, err;
  const int status = harness_main(args, cases, out, err);
  return {status, out.str(), err.str()};
}

// The empty body passes because it returns without throwing. All such cases share one file and
// line, so they do not suit a test that looks at where a case is defined.
TestCase passing(std::string name) {
  return {std::move(name), "unit.cc", 1, [] {}};
}

using test_support::lines_of;

// The "test <name> ... ok|FAILED" lines, in the order they were printed.
std::vector<std::string> case_lines(const std::string& report) {
  std::vector<std::string> lines;
  for (const std::string& line : lines_of(report)) {
    // rfind with position 0 is a starts-with test: "test a ... ok" is taken, "running 5 tests" is
    // not. A "test a is still running" notice would be taken too, so callers rely on their cases
    // being quick.
    if (line.rfind("test ", 0) == 0) lines.push_back(line);
  }
  return lines;
}

// The names overlap on purpose: "list" is in two of them, "golden_list" begins two but is the
// whole name of none, and "_" is in all five. They stand in alphabetical order, so the listings
// below cannot tell registry order from sorted order.
const std::vector<TestCase> kNamedCases = {
    passing("fork_invalid_src_id_rejected"), passing("golden_list_empty"),
    passing("golden_list_psyches_empty"), passing("golden_unknown_cmd"),
    passing("pick_spec_zero_agents_emits_prompt_new")};

// The field listed is the whole of stdout, not a fragment, so a case listed too many fails the row
// as well.
struct SelectionRow {
  std::vector<std::string> args;
  std::string listed;
};

// Filters select by substring (or whole name with --exact); each --skip leaves cases out.
TEST(HarnessSelection, FiltersExactAndSkip) {
  // Several filters add up, and skips then take away: "golden" selects three cases, the skips
  // "psyches" and "unknown" remove two, and golden_list_empty is left. Under --exact a skip needs
  // the whole name too, so skipping "golden_list" does not remove golden_list_empty. The last row
  // shows that upper and lower case differ.
  const SelectionRow rows[] = {
      {{"--list"},
       "fork_invalid_src_id_rejected: test\ngolden_list_empty: test\n"
       "golden_list_psyches_empty: test\ngolden_unknown_cmd: test\n"
       "pick_spec_zero_agents_emits_prompt_new: test\n"},
      {{"--list", "list"}, "golden_list_empty: test\ngolden_list_psyches_empty: test\n"},
      {{"--list", "--exact", "golden_list_empty"}, "golden_list_empty: test\n"},
      {{"--list", "--exact", "golden_list"}, ""},
      {{"--list", "fork", "pick"},
       "fork_invalid_src_id_rejected: test\npick_spec_zero_agents_emits_prompt_new: test\n"},
      {{"--list", "golden", "--skip", "psyches", "--skip", "unknown"}, "golden_list_empty: test\n"},
      {{"--list", "--exact", "--skip", "golden_list", "golden_list_empty"},
       "golden_list_empty: test\n"},
      {{"--list", "--skip", "psyches", "golden_list"}, "golden_list_empty: test\n"},
      {{"--list", "--skip", "_"}, ""},
      {{"--list", "GOLDEN"}, ""},
  };
  for (const SelectionRow& row : rows) {
    const HarnessRun run = run_harness(row.args, kNamedCases);
    // This holds for the rows with an empty listing too, because none of them asks for --no-tests
    // fail.
    EXPECT_EQ(run.status, 0) << testing::PrintToString(row.args) << "\n" << run.err;
    EXPECT_EQ(run.out, row.listed) << testing::PrintToString(row.args);
  }
}

// A filter that selects one case runs that case alone.
TEST(HarnessSelection, FilteredRunRunsOnlyTheSelectedCase) {
  // The counters tell a case that ran from one that was only counted in the summary.
  std::atomic<int> ran_other{0}, ran_selected{0};
  const std::vector<TestCase> cases = {
      {"golden_list_empty", "unit.cc", 1, [&] { ++ran_selected; }},
      {"golden_unknown_cmd", "unit.cc", 2, [&] { ++ran_other; }},
  };
  const HarnessRun run = run_harness({"--exact", "golden_list_empty"}, cases);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(ran_selected.load(), 1);
  EXPECT_EQ(ran_other.load(), 0);
  EXPECT_NE(run.out.find("result: 1 passed, 0 failed\n1 filtered out"), std::string::npos)
      << run.out;
}

// A bad command line exits 2 with the error and the usage line on err, nothing on out.
TEST(HarnessCommandLine, BadArgumentsExitTwoWithUsage) {
  // The limits differ by option. A --timeout of 0 is absent here because it is valid, while
  // --slow-after refuses 0. A fraction is wrong for --timeout but allowed for --slow-after. In the
  // row "--skip --exact golden", taking "--exact" as the text to skip would quietly run a
  // different selection.
  const std::vector<std::string> bad[] = {
      {"--bogus"},
      {"--test-threads", "0"},
      {"--test-threads", "x"},
      {"--test-threads"},
      {"--skip"},
      {"--test-threads", "-1"},
      {"--test-threads=0"},
      {"--test-threads", "1025"},
      {"--max-output", "many"},
      {"--max-output", "-1"},
      {"--max-output", "5 parsecs"},
      {"--no-tests", "maybe"},
      {"--no-tests"},
      {"--max-output"},
      {"--timeout"},
      {"--timeout", "-1"},
      {"--timeout", "1.5"},
      {"--timeout", "ten"},
      // Numbers are decimal: no base prefix, no exponent.
      {"--test-threads", "0x10"},
      {"--timeout", "0x10"},
      {"--timeout", "1e3"},
      {"--max-output", "0x10"},
      // An option where a value belongs: the value was forgotten.
      {"--junit", "--list"},
      {"--skip", "--exact", "golden"},
      {"--project-root", "--bless"},
      {"--shard", "--list"},
      {"--slow-after", "0"},
      {"--slow-after", "-1"},
      {"--slow-after", "soon"},
      {"--slow-after"},
  };
  for (const auto& args : bad) {
    // A fresh counter for each row, so a case that ran by mistake is blamed on the row that
    // started it.
    std::atomic<int> ran{0};
    const HarnessRun run = run_harness(args, {{"golden_list_empty", "unit.cc", 1, [&] { ++ran; }}});
    EXPECT_EQ(run.status, 2) << testing::PrintToString(args);
    EXPECT_EQ(run.out, "") << testing::PrintToString(args);
    // Only the start of the message is fixed here; its wording may differ from one bad argument to
    // the next.
    EXPECT_EQ(run.err.rfind("error: ", 0), 0u) << testing::PrintToString(args) << run.err;
    EXPECT_NE(run.err.find(kUsage), std::string::npos) << testing::PrintToString(args);
    EXPECT_EQ(ran.load(), 0) << testing::PrintToString(args);
  }
}

// --timeout sets the time limit of every run of the tool; 0 lifts it; 600 s without it.
TEST(HarnessCommandLine, TimeoutSetsTheTimeLimit) {
  using std::chrono::milliseconds, std::chrono::seconds;
  // An empty optional means no limit at all, which is different from a limit of zero. "010" must
  // give ten seconds: read as octal it would give eight.
  const std::pair<std::vector<std::string>, std::optional<milliseconds>> rows[] = {
      {{}, seconds(600)},
      {{"--timeout", "2"}, seconds(2)},
      {{"--timeout=45", "golden"}, seconds(45)},
      {{"--timeout", "0"}, std::nullopt},
      {{"--timeout", "010"}, seconds(10)},
  };
  for (const auto& [args, limit] : rows) {
    const ParsedOptions parsed = parse_options(args);
    // The assertion has to come before std::get, which throws when the variant holds the other
    // alternative. It ends the test with the offending arguments shown.
    ASSERT_TRUE(std::holds_alternative<Options>(parsed)) << testing::PrintToString(args);
    EXPECT_EQ(std::get<Options>(parsed).settings.time_limit, limit) << testing::PrintToString(args);
  }
}

// --slow-after sets when a running case is named (60 s without it, fractions
// allowed); --report-time is a flag.
TEST(HarnessCommandLine, SlowAfterAndReportTime) {
  using std::chrono::milliseconds;
  // The expected threshold is in milliseconds so that fractions can be compared exactly: 0.25
  // seconds is 250.
  const struct {
    std::vector<std::string> args;
    milliseconds slow_after;
    bool report_time;
  } rows[] = {
      {{}, milliseconds(60000), false},
      {{"--slow-after", "1"}, milliseconds(1000), false},
      {{"--slow-after=0.25", "--report-time"}, milliseconds(250), true},
      {{"--report-time", "golden"}, milliseconds(60000), true},
  };
  for (const auto& row : rows) {
    const ParsedOptions parsed = parse_options(row.args);
    // The pointer leads into parsed, so parsed must stay a named local while options is in use. It
    // is null when the arguments were refused, hence the assertion before the first access.
    const auto* options = std::get_if<Options>(&parsed);
    ASSERT_NE(options, nullptr) << testing::PrintToString(row.args);
    EXPECT_EQ(options->settings.still_running_after, row.slow_after)
        << testing::PrintToString(row.args);
    EXPECT_EQ(options->report_time, row.report_time) << testing::PrintToString(row.args);
  }
}

// --help prints the usage and succeeds without running anything.
TEST(HarnessCommandLine, HelpSucceeds) {
  std::atomic<int> ran{0};
  const HarnessRun run = run_harness({"--help"}, {{"a", "unit.cc", 1, [&] { ++ran; }}});
  EXPECT_EQ(run.status, 0);
  // The help must begin with the very text of kUsage; the next test cuts that many characters off
  // the front to reach the descriptions.
  EXPECT_EQ(run.out.rfind(kUsage, 0), 0u) << run.out;
  EXPECT_NE(run.out.find("--timeout SECONDS"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Interrupts: on SIGINT, SIGTERM or SIGHUP"), std::string::npos) << run.out;
  EXPECT_EQ(ran.load(), 0);
}

// The help has one usage block, and every option it describes stands in
// that block: a new option cannot be left out of the synopsis.
TEST(HarnessCommandLine, HelpHasOneUsageBlockNamingEveryOption) {
  const HarnessRun run = run_harness({"--help"}, {});
  std::size_t usages = 0;
  // Leaving out the first letter matches both "Usage:" and "usage:". The position is assigned in
  // the condition, and the increment then steps past the match so that it is not found again.
  for (std::size_t at = 0; (at = run.out.find("sage:", at)) != std::string::npos; ++at) ++usages;
  EXPECT_EQ(usages, 1u) << run.out;
  const std::string usage(kUsage);
  std::size_t described = 0;
  // Only the text after the usage block is searched, so options in the synopsis are not counted as
  // described. The view points into run.out, which lives until the end of the test.
  const std::string_view help = std::string_view(run.out).substr(usage.size());
  // A description starts on a new line with two spaces and "--". For "\n  --timeout SECONDS" the
  // step of 3 skips the line feed and the spaces, the search for a delimiter stops at the blank,
  // and option becomes "--timeout".
  for (std::size_t at = 0; (at = help.find("\n  --", at)) != std::string::npos;) {
    at += 3;
    const std::size_t end = help.find_first_of(" ,:=\n", at);
    const std::string option(help.substr(at, end - at));
    ++described;
    // --help is described but is not required to stand in the synopsis.
    if (option == "--help") continue;
    // The character after the name is part of the search. Without it "--test" would count as
    // present because of "--test-threads".
    const bool in_usage = usage.find(option + " ") != std::string::npos ||
                          usage.find(option + "]") != std::string::npos;
    EXPECT_TRUE(in_usage) << option << " is not in the usage";
  }
  // Guards the loop itself: if the layout of the help changed so that no description was
  // recognised, the checks above would pass without having looked at anything.
  EXPECT_GE(described, 25u) << run.out;
}

// Failures of every kind stay inside their case; the others still run and pass.
std::vector<TestCase> mixed_cases() {
  // Three ways to fail: a failed check, a standard exception with a text of its own, and a thrown
  // int, which has no what() to report. The names run from a to e, so sorted lines and registry
  // order agree.
  return {
      passing("a_passes"),
      {"b_fails_check", "tests/golden_live/cases/x.cc", 75,
       [] { check_eq(3, 4, "three is four"); }},
      {"c_throws_runtime_error", "tests/golden_live/cases/x.cc", 99,
       [] { throw std::runtime_error("boom from the OS"); }},
      {"d_throws_int", "tests/golden_live/cases/x.cc", 120, [] { throw 7; }},
      passing("e_passes"),
  };
}

// The same expectations hold for one thread and for four; only the order of the case lines may
// differ.
TEST(HarnessRunReport, FailuresAreIsolatedAndReported) {
  const std::vector<TestCase> cases = mixed_cases();
  for (const char* threads : {"1", "4"}) {
    const HarnessRun run = run_harness({"--test-threads", threads}, cases);
    SCOPED_TRACE(std::string("threads ") + threads + "\n" + run.out);
    EXPECT_EQ(run.status, 1);
    // Failing cases belong to the report on stdout, so stderr stays empty even though the status
    // is 1.
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find("running 5 tests\n"), std::string::npos);
    std::vector<std::string> lines = case_lines(run.out);
    // With four threads the cases may finish in any order. Sorting makes the comparison depend on
    // the set of lines alone.
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines,
              (std::vector<std::string>{"test a_passes ... ok", "test b_fails_check ... FAILED",
                                        "test c_throws_runtime_error ... FAILED",
                                        "test d_throws_int ... FAILED", "test e_passes ... ok"}));
    EXPECT_NE(run.out.find("---- b_fails_check ----\nassertion `left == right` failed: three is "
                           "four\n  left (actual):   3\n  right (expected): 4\n"
                           "(case defined at tests/golden_live/cases/x.cc:75)\n"),
              std::string::npos);
    EXPECT_NE(run.out.find("---- c_throws_runtime_error ----\nboom from the OS\n"),
              std::string::npos);
    // Only the heading is checked, because an int carries no message that could be expected word
    // for word.
    EXPECT_NE(run.out.find("---- d_throws_int ----\n"), std::string::npos);
    EXPECT_EQ(run.out.find("---- a_passes ----"), std::string::npos);
    EXPECT_NE(run.out.find("\nresult: 2 passed, 3 failed\n"), std::string::npos);
  }
}

// All cases passing gives status 0 and a summary without failures.
TEST(HarnessRunReport, AllPassingExitsZero) {
  const HarnessRun run = run_harness({}, {passing("a"), passing("b"), passing("c")});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out.find("failures:"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\nresult: 3 passed, 0 failed\n0 filtered out"), std::string::npos)
      << run.out;
}

// The field err is the whole of stderr, so an empty string means that the run must say nothing
// there.
struct EmptySelectionRow {
  std::vector<std::string> args;
  int status;
  std::string err;
};

// Selecting nothing is said on stderr, and fails the run only under
// --no-tests fail; a selection that is not empty says nothing.
TEST(HarnessRunReport, EmptySelectionWarnsOrFails) {
  const std::string warning =
      "warning: no case selected; the filters leave out all 2 cases (--no-tests fail makes this "
      "an error)\n";
  const std::string error = "error: no case selected; the filters leave out all 2 cases\n";
  // "a_" is in the name a_case but is no whole name, so it selects nothing with --exact and one
  // case without it. A missing exact name gets its own error line after the general one. In the
  // row with "a_case" and "gone" one name matches, the selection is not empty, and the missing
  // name is not mentioned. A listing obeys --no-tests fail as well.
  const EmptySelectionRow rows[] = {
      {{"no_case_has_this"}, 0, warning},
      {{"--no-tests", "warn", "no_case_has_this"}, 0, warning},
      {{"--no-tests", "fail", "no_case_has_this"}, 1, error},
      {{"--skip", ""}, 0, warning},
      {{"--no-tests", "fail", "--exact", "a_"},
       1,
       error + "error: no case is named a_: it no longer exists in this project, or never did\n"},
      {{"--exact", "a_case", "gone"}, 0, ""},
      {{"--list", "--no-tests", "fail", "zzz"}, 1, error},
      {{"--no-tests", "fail", "a_"}, 0, ""},
  };
  for (const EmptySelectionRow& row : rows) {
    const HarnessRun run = run_harness(row.args, {passing("a_case"), passing("b_case")});
    EXPECT_EQ(run.status, row.status) << testing::PrintToString(row.args);
    EXPECT_EQ(run.err, row.err) << testing::PrintToString(row.args);
  }
  // Even a run without cases writes its summary, here for a registry of one case.
  const HarnessRun run = run_harness({"no_case_has_this"}, {passing("a")});
  EXPECT_NE(run.out.find("result: 0 passed, 0 failed\n1 filtered out"), std::string::npos)
      << run.out;
}

// What the program says before the run opens the report, its warnings go to
// err, and neither is shown for a listing.
TEST(HarnessRunReport, PreambleOpensTheReport) {
  const RunPreamble preamble{.lines = {"tool under test: /opt/vesk (from VESK_BINARY)"},
                             .warnings = {"VESK_BINARY is odd"},
                             .error = std::nullopt};
  std::ostringstream out, err;
  EXPECT_EQ(harness_main({}, {passing("a")}, out, err, preamble), 0);
  // The comparison at position 0 fixes the whole opening: the preamble line, one empty line, then
  // the count, with "test" in the singular for one case.
  EXPECT_EQ(out.str().rfind("tool under test: /opt/vesk (from VESK_BINARY)\n\nrunning 1 test\n", 0),
            0u)
      << out.str();
  // The preamble holds the bare text; the harness puts "warning: " in front of it.
  EXPECT_EQ(err.str(), "warning: VESK_BINARY is odd\n");

  std::ostringstream list_out, list_err;
  EXPECT_EQ(harness_main({"--list"}, {passing("a")}, list_out, list_err, preamble), 0);
  // A listing holds case names and nothing else, so another program can read it line by line.
  EXPECT_EQ(list_out.str(), "a: test\n");
  EXPECT_EQ(list_err.str(), "");
}

// A message of megabytes, ill-formed bytes included, is reported as valid
// UTF-8 with its beginning and its end, and says how much it left out.
TEST(HarnessRunReport, HugeMessageIsBoundedAndValid) {
  // Every line holds the byte 0xFF, which cannot occur in UTF-8, so both the kept beginning and
  // the kept end contain ill-formed bytes. The loop stops once the text has reached 4 MiB.
  std::string stream;
  for (int n = 0; stream.size() < (4u << 20); ++n)
    stream += "line " + std::to_string(n) + " \xFF\n";
  const std::string text = "huge stderr should contain the hint, got: ";
  const HarnessRun run =
      run_harness({}, {{"huge", "unit.cc", 7, [&] { check(false, text + stream); }}});
  EXPECT_EQ(run.status, 1);
  // The report keeps 48 KiB of the message. The rest of the 64 KiB leaves room for the lines
  // around it and for what decode_lossy writes in place of bad bytes.
  EXPECT_LT(run.out.size(), 64u * 1024) << "the report holds the whole stream";
  EXPECT_TRUE(is_valid_utf8(run.out));

  const std::string message = text + stream;
  // Both cuts are counted in bytes of the raw message, before decoding: the first 40960 and the
  // last 8192 are kept, so the note must give the size less 49152. Everything but the single 0xFF
  // bytes is ASCII, so no cut can fall inside a character.
  const std::size_t head = 40 * 1024, tail_start = message.size() - 8 * 1024;
  const std::string expected =
      "---- huge ----\n" + decode_lossy(message.substr(0, head)) + "\n[... " +
      std::to_string(tail_start - head) +
      " bytes of this message left out; --keep-failed keeps what the tool printed ...]\n" +
      decode_lossy(message.substr(tail_start)) + "\n(case defined at unit.cc:7)\n";
  // On failure only the first 500 bytes are printed, so the test's own output stays short.
  EXPECT_NE(run.out.find(expected), std::string::npos) << run.out.substr(0, 500);
}

struct SettingsRow {
  std::vector<std::string> args;
  std::size_t max_output;
  bool keep_failed;
};

// --max-output takes bytes with or without a unit; --keep-failed is a flag.
TEST(HarnessCommandLine, RunSettings) {
  // Binary and decimal units differ: 1MiB is 1048576 bytes, 2MB is 2000000. A leading zero does
  // not mean octal, so 010KiB is 10240 bytes. Without the option the limit is 64 MiB.
  const SettingsRow rows[] = {
      {{}, std::size_t{64} << 20, false},
      {{"--max-output", "4096"}, 4096, false},
      {{"--max-output", "1MiB"}, std::size_t{1} << 20, false},
      {{"--max-output", "2MB", "--keep-failed"}, 2000000, true},
      {{"--keep-failed", "golden"}, std::size_t{64} << 20, true},
      {{"--max-output", "010KiB"}, 10 * 1024, false},
  };
  for (const SettingsRow& row : rows) {
    const ParsedOptions parsed = parse_options(row.args);
    const auto* options = std::get_if<Options>(&parsed);
    ASSERT_NE(options, nullptr) << testing::PrintToString(row.args);
    EXPECT_EQ(options->settings.max_output, row.max_output) << testing::PrintToString(row.args);
    EXPECT_EQ(options->settings.keep_failed, row.keep_failed) << testing::PrintToString(row.args);
  }
}

// One thread runs the cases in registry order.
TEST(HarnessRunReport, SerialRunKeepsOrder) {
  const HarnessRun run = run_harness({"--test-threads", "1"}, mixed_cases());
  // The lines are compared unsorted, because their order is what this test is about.
  EXPECT_EQ(case_lines(run.out),
            (std::vector<std::string>{"test a_passes ... ok", "test b_fails_check ... FAILED",
                                      "test c_throws_runtime_error ... FAILED",
                                      "test d_throws_int ... FAILED", "test e_passes ... ok"}));
}

// With several threads cases really overlap: two cases that each wait for the
// other to have started can only both pass when they run at the same time.
TEST(HarnessConcurrency, CasesRunAtTheSameTime) {
  std::mutex mutex;
  std::condition_variable changed;
  int started = 0;
  // Both cases share this body. The first to arrive waits; the second raises started to 2, finds
  // the condition already true and returns at once, while its notification wakes the first. The
  // wait releases the mutex, without which the second could never enter.
  const auto meet = [&] {
    std::unique_lock lock(mutex);
    ++started;
    changed.notify_all();
    // The time limit turns a harness that runs cases one after the other into a failure instead of
    // a hang.
    if (!changed.wait_for(lock, std::chrono::seconds(20), [&] { return started >= 2; })) {
      fail("the other case never ran alongside this one");
    }
  };
  const HarnessRun run = run_harness(
      {"--test-threads", "2"}, {{"first", "unit.cc", 1, meet}, {"second", "unit.cc", 2, meet}});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("result: 2 passed, 0 failed"), std::string::npos) << run.out;
}

// Many cases on many threads: each is run exactly once and reported once.
TEST(HarnessConcurrency, EveryCaseRunsOnce) {
  // The size is fixed at construction because atomics can be neither copied nor moved, so this
  // vector could not grow.
  std::vector<std::atomic<int>> runs(64);
  std::vector<TestCase> cases;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    // The index is captured by value, since the loop variable has changed and gone by the time the
    // case runs. Adding 100 gives every name three digits, so alphabetical and numerical order
    // agree.
    cases.push_back({"case_" + std::to_string(100 + i), "unit.cc", 1, [&runs, i] {
                       ++runs[i];
                       // The count is raised first because fail throws. The indices 0, 3 and so on
                       // up to 63 are 22 of the 64, which leaves the 42 passes expected below.
                       if (i % 3 == 0) fail("every third fails");
                     }});
  }
  const HarnessRun run = run_harness({"--test-threads", "8"}, cases);
  EXPECT_EQ(run.status, 1);
  for (std::size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(runs[i].load(), 1) << "case " << i;
  EXPECT_EQ(case_lines(run.out).size(), runs.size());
  EXPECT_NE(run.out.find("result: 42 passed, 22 failed"), std::string::npos) << run.out;
}

// A case that fails still releases its sandbox home before the report.
TEST(HarnessResources, FailedCaseLeavesNoSandbox) {
  std::filesystem::path seen;
  const HarnessRun run = run_harness({}, {{"golden_list_empty", "unit.cc", 1, [&] {
                                             const SandboxHome home = sandbox_home();
                                             // The path is copied out because home is destroyed
                                             // when the exception from fail leaves the body.
                                             seen = home.path();
                                             fail("stderr should contain the hint");
                                           }}});
  EXPECT_EQ(run.status, 1);
  // An empty path does not exist either, so without this check the next one would also pass if the
  // case had never made its sandbox.
  ASSERT_FALSE(seen.empty());
  EXPECT_FALSE(std::filesystem::exists(seen)) << seen;
}

// --bless reaches every case through its settings; the files a case blessed
// are listed under it and counted after the summary's usual text.
TEST(HarnessBless, SettingAndSummary) {
  // Builds a case that fails unless blessing is on and otherwise records the given number of
  // files. It records only the notes and writes no golden file. The count is captured by value
  // because the body runs after this call has returned.
  const auto blessing_case = [](std::string name, int files) {
    return TestCase{std::move(name), "unit.cc", 1, [files] {
                      if (!current_case().settings().bless) fail("not blessing");
                      for (int i = 0; i < files; ++i) {
                        current_case().add_blessed_file("blessed tests/golden/live/f" +
                                                        std::to_string(i) + " (1 \u2192 2 bytes)");
                      }
                    }};
  };
  const std::vector<TestCase> cases = {blessing_case("a_blesses_two", 2),
                                       blessing_case("b_blesses_none", 0),
                                       blessing_case("c_blesses_one", 1)};
  for (const char* threads : {"1", "3"}) {
    const HarnessRun run = run_harness({"--bless", "--test-threads", threads}, cases);
    EXPECT_EQ(run.status, 0) << run.out;
    // The notes must follow their case's line directly. With three threads this also shows that no
    // line of another case gets in between.
    EXPECT_NE(run.out.find("test a_blesses_two ... ok\n"
                           "blessed tests/golden/live/f0 (1 \u2192 2 bytes)\n"
                           "blessed tests/golden/live/f1 (1 \u2192 2 bytes)\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("\nresult: 3 passed, 0 failed; 3 golden files blessed\n0 filtered out"),
              std::string::npos)
        << run.out;
  }
  // "c_" selects only the last case, so the count is one and the noun must be singular.
  const HarnessRun one = run_harness({"--bless", "c_"}, cases);
  EXPECT_NE(one.out.find("\nresult: 1 passed, 0 failed; 1 golden file blessed\n"),
            std::string::npos)
      << one.out;
  // Blessing nothing is still stated as a count of 0, which tells such a run from one without
  // --bless.
  const HarnessRun none = run_harness({"--bless", "b_"}, cases);
  EXPECT_NE(none.out.find("\nresult: 1 passed, 0 failed; 0 golden files blessed\n"),
            std::string::npos)
      << none.out;

  // Without --bless the cases see it off, and the summary line is as always.
  const HarnessRun plain = run_harness({}, cases);
  // All three cases fail here, the one that records no files included, because each checks the
  // setting first.
  EXPECT_EQ(plain.status, 1);
  EXPECT_NE(plain.out.find("\nresult: 0 passed, 3 failed\n"), std::string::npos) << plain.out;
  // Neither the case names, which say "blesses", nor the text "not blessing" contains this word,
  // so finding it could only mean a blessing note or count.
  EXPECT_EQ(plain.out.find("blessed"), std::string::npos) << plain.out;
}

// Under --keep-failed the failing case's sandbox stays, named under its
// line; a passing case's sandbox goes as always.
TEST(HarnessResources, KeepFailedKeepsOnlyTheFailingSandbox) {
  std::filesystem::path passed, failed;
  const HarnessRun run = run_harness({"--keep-failed", "--test-threads", "1"},
                                     {{"a_passes", "unit.cc", 1,
                                       [&] {
                                         const SandboxHome home = sandbox_home();
                                         passed = home.path();
                                       }},
                                      {"b_fails", "unit.cc", 2, [&] {
                                         const SandboxHome home = sandbox_home();
                                         // The path must be saved before fail throws, as nothing
                                         // after that call runs.
                                         failed = home.path();
                                         fail("stderr should contain the hint");
                                       }}});
  EXPECT_EQ(run.status, 1);
  ASSERT_FALSE(passed.empty());
  ASSERT_FALSE(failed.empty());
  EXPECT_FALSE(std::filesystem::exists(passed)) << passed;
  // Looks for a file inside the sandbox, so a kept directory that had been emptied would not be
  // enough.
  EXPECT_TRUE(std::filesystem::is_regular_file(failed / ".claude" / "settings.json")) << failed;
  // No tool ran: the note names no file of what it printed.
  EXPECT_NE(run.out.find("test b_fails ... FAILED\n    sandbox kept: " + failed.string() + "\n"),
            std::string::npos)
      << run.out;
  // The harness leaves this sandbox behind on purpose, so the test removes it itself. An empty
  // optional means the removal reported no error.
  EXPECT_EQ(remove_tree(failed), std::nullopt) << failed;
}

}  // namespace
}  // namespace golden_live::harness
