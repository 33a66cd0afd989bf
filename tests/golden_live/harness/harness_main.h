#pragma once

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "check/case_context.h"
#include "check/live_sandboxes.h"
#include "harness/ci_environment.h"
#include "harness/run_stop.h"
#include "harness/test_case.h"
#include "sandbox/abandoned_sandboxes.h"
#include "seal/sealed_run.h"

namespace golden_live::harness {

/// What the program says about a run before its first case starts: `lines`
/// open the report (which tool is under test), `warnings` go to the error
/// stream, one a line. Not shown for `--list` or `--help`. An `error` stops
/// the run before any case starts, with exit status 2.
struct RunPreamble {
  std::vector<std::string> lines;
  std::vector<std::string> warnings;
  std::optional<std::string> error;
  /// The tool under test and the project root, as the stream for machines
  /// (--format json) names them; empty: not known.
  std::string tool = {};
  std::string project_root = {};
};

/// The preamble of a run whose settings are read: the project and tool it
/// names depend on the command line.
using PreambleSource = std::function<RunPreamble(const SuiteSettings& settings)>;

/// The cases a run adds to those it was given, once its settings are read
/// (the case files of the project it tests), or why it cannot start.
struct AddedCases {
  std::vector<TestCase> cases;
  /// One line each; any stops the run before its first case, with exit
  /// status 2, even for `--list`.
  std::vector<std::string> errors;
};

/// Reads the added cases of a run whose settings are read; `given` are the
/// cases the program holds, whose names the added ones may not take.
using CaseSource =
    std::function<AddedCases(const SuiteSettings& settings, const std::vector<TestCase>& given)>;

/// The threads a run uses without --test-threads: the machine's hardware
/// threads, at least one.
unsigned default_threads();

/// Exit status when the report (or the list, or the JUnit report) could not
/// be written.
inline constexpr int kReportUnwritable = 3;

/// What the harness reads from where it runs, besides its command line.
struct Surroundings {
  /// The environment; by default an empty one.
  EnvironmentLookup variable = [](const char*) -> std::optional<std::string> {
    return std::nullopt;
  };
  /// Whether `out` is a terminal that reads ANSI escapes: colour, and the
  /// cursor's moves that redraw a status line.
  bool out_reads_escapes = false;
  /// The width of that terminal in columns, asked at each redraw; none:
  /// unknown.
  std::function<std::optional<std::size_t>()> out_columns = [] {
    return std::optional<std::size_t>();
  };
  /// The run's seal as the program entered it; none: this entry seals
  /// nothing (tests of the harness), and `--seal require` is refused.
  const SealedRun* seal = nullptr;
  /// How many sandboxes of killed runs were removed before this one.
  AbandonedSweep abandoned_sandboxes;
  /// Where the run records the sandbox homes that exist, for its interrupts
  /// to name; none: not recorded.
  LiveSandboxes* live_sandboxes = nullptr;
  /// The folder of the record of failed cases that each run writes and
  /// --rerun-failed reads (`FailedRecord`); none: no record is kept.
  std::optional<std::filesystem::path> state_folder = std::nullopt;
  /// Where `golden_live review` reads its answers; none: it has no input.
  std::istream* input = nullptr;
  /// Whether that input is a terminal; `review` asks only there.
  bool input_is_terminal = false;
};

/// The harness's entry: reads the command line (`args` without the program
/// name) and the CI variables of `surroundings`, selects from `cases`, runs
/// or lists them, reports to `out` (usage errors, warnings and a report that
/// cannot be written to `err`; under `--format json` the stream goes to
/// `out` and the console report to `err`), records the cases that failed
/// where `surroundings` says, and returns the exit status: 0 when no
/// selected case failed (a flaky one passed), 1 when one did or when none was selected under
/// `--no-tests fail`, 2 for a bad command line or CI variable, a missing
/// project root, a record of failed cases that `--rerun-failed` cannot use,
/// or an error of `added_cases` (which adds its cases to `cases`, in name
/// order), `kReportUnwritable` when `out` or the JUnit report failed, 128 + the
/// signal's number when `stop` was interrupted. A command line whose first
/// FILTER is `review`, `accept` or `reject` runs no case: it settles the
/// pending golden files instead (`run_review_command`).
int harness_main(const std::vector<std::string>& args, const std::vector<TestCase>& cases,
                 std::ostream& out, std::ostream& err, RunStop& stop,
                 const PreambleSource& preamble, const Surroundings& surroundings = {},
                 const CaseSource& added_cases = {});

/// The same with a preamble that does not depend on the settings.
int harness_main(const std::vector<std::string>& args, const std::vector<TestCase>& cases,
                 std::ostream& out, std::ostream& err, RunStop& stop,
                 const RunPreamble& preamble = {}, const Surroundings& surroundings = {});

/// The same, for a run that nothing interrupts.
int harness_main(const std::vector<std::string>& args, const std::vector<TestCase>& cases,
                 std::ostream& out, std::ostream& err, const RunPreamble& preamble = {},
                 const Surroundings& surroundings = {});

}  // namespace golden_live::harness
