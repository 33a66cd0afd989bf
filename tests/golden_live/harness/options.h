#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "check/case_context.h"
#include "harness/shard.h"
#include "seal/sealed_run.h"

namespace golden_live::harness {

/// When the console report uses what only a terminal shows (colour, the
/// status line): on a terminal that reads escapes (automatic), or regardless.
enum class TerminalMode { automatic, always, never };

/// What a run that selected every case does with golden files that none
/// read (--unreferenced): names them, fails for them too, or removes them.
enum class UnreferencedGolden { warn, fail, remove };

/// How the run's events reach the caller: the console report alone, or one
/// JSON object a line on stdout with the console report on stderr.
enum class ReportFormat { text, json };

/// The most further tries `--retries` may ask for a failing case.
inline constexpr unsigned kMaxRetries = 100;

/// What the command line (and, through `apply_ci_environment`, the CI's
/// variables) asks of the harness.
struct Options {
  bool exact = false;                ///< filters match whole names only
  std::vector<std::string> skip;     ///< cases matching any of these are left out
  bool list = false;                 ///< print the selected names instead of running
  bool list_families = false;        ///< print each selected name with its family
  std::optional<unsigned> threads;   ///< none: as many as the machine has
  std::vector<std::string> filters;  ///< none: every case
  std::optional<Shard> shard;        ///< none: every selected case
  /// Touched before the run to say that the sharding variables were read.
  std::optional<std::filesystem::path> shard_status_file;
  bool shuffle = false;                          ///< run the cases in a random order
  std::optional<std::uint64_t> shuffle_seed;     ///< the order's seed; none: a fresh one
  std::optional<std::filesystem::path> junit;    ///< where the JUnit report goes
  TerminalMode color = TerminalMode::automatic;  ///< colour of the console report
  /// The status line at the bottom of the terminal (--progress).
  TerminalMode progress = TerminalMode::automatic;
  /// A run that selects no case fails instead of passing with a warning.
  bool fail_without_cases = false;
  /// `--timeout` was given: a test engine's own limit does not replace it.
  bool time_limit_given = false;
  SuiteSettings settings;  ///< what every case of the run sees
  /// `--bless=force` or `GOLDEN_LIVE_UPDATE=always`: blessing goes on under
  /// CI too, where `--bless` alone is refused.
  bool bless_forced = false;
  UnreferencedGolden unreferenced = UnreferencedGolden::warn;
  /// Each case's time on its `ok`/`FAILED` line (--report-time).
  bool report_time = false;
  /// Whether the runs of the tool are sealed (--seal).
  SealMode seal = SealMode::automatic;
  /// Folders sealed runs may write for real (--writable), as given; see
  /// `writable_folders`.
  std::vector<std::string> writable;
  /// Sealed runs keep the host's network (--share-network).
  bool share_network = false;
  /// What the tool prints is shown as it prints it, besides being captured.
  bool no_capture = false;
  /// The command lines of --debugger and --tracer, as given.
  std::optional<std::string> debugger;
  std::optional<std::string> tracer;
  /// How many more times a failing case runs (--retries, else
  /// GOLDEN_LIVE_RETRIES); none: neither given, no further try.
  std::optional<unsigned> retries;
  /// No case starts after the first one fails (--fail-fast).
  bool fail_fast = false;
  /// Only the cases that failed in the last recorded run (--rerun-failed).
  bool rerun_failed = false;
  ReportFormat format = ReportFormat::text;  ///< --format
};

/// The command line could not be read; `message` says why. The harness
/// prints it with the usage line and exits with `exit_code`.
struct UsageError {
  std::string message;
  int exit_code = 2;
};

/// `--help` was given: the full help text, printed with exit status 0.
struct HelpRequest {
  std::string text;
};

using ParsedOptions = std::variant<Options, UsageError, HelpRequest>;

/// Reads the command line that `kUsage` shows; the CI's variables are not
/// read here.
ParsedOptions parse_options(const std::vector<std::string>& args);

/// `text` as a project root: an existing directory, made absolute; the usage
/// error (without the option's name) otherwise.
std::variant<std::filesystem::path, UsageError> project_root_directory(std::string_view text);

/// The one-line synopsis shown with every usage error.
extern const char* const kUsage;

}  // namespace golden_live::harness
