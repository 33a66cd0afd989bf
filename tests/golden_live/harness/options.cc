/*
 * Turns the words of a command line into checked `Options`, a help text or a `UsageError`.
 * `parse_options` registers the options on a CLI11 parser in three groups; CLI11 then writes plain
 * values straight into `Options` and the rest into `RawValues`. Once the parse has succeeded,
 * `apply_values` checks what CLI11's own checks cannot and moves the rest over, using the `given`
 * pointers to keep "not given" apart from a value that equals the default. The order is fixed:
 * options are registered, then `option_as_value` looks them up, then CLI11 parses, then the values
 * are applied. `start_run` calls `parse_options` before the seal is entered, to learn whether the
 * command line starts tools at all.
 */
#include "harness/options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <memory>

#include "system/paths.h"

namespace golden_live::harness {

// Written by hand, not built from the registrations below: an option added to or renamed in one of
// the `add_..._options` functions has to be changed here too.
const char* const kUsage =
    "usage: golden_live [--exact] [--skip PATTERN]... [--list] [--list-families]\n"
    "                   [--test-threads N] [--timeout SECONDS] [--max-output BYTES]\n"
    "                   [--keep-failed] [--no-tests warn|fail] [--bless] [--shard K/N]\n"
    "                   [--shuffle] [--shuffle-seed N] [--junit PATH]\n"
    "                   [--color auto|always|never] [--progress auto|always|never]\n"
    "                   [--slow-after SECONDS] [--report-time] [--project-root DIR]\n"
    "                   [--default-tool PATH] [--seal auto|require|off] [--writable DIR]...\n"
    "                   [--share-network] [--debugger 'CMD ARGS' | --tracer 'CMD ARGS']\n"
    "                   [--no-capture] [--retries N] [--fail-fast] [--rerun-failed]\n"
    "                   [--format text|json] [--pending]\n"
    "                   [--unreferenced warn|fail|delete]\n"
    "                   [FILTER...]\n"
    "       golden_live review|accept|reject [--from DIR] [--exact] [--skip PATTERN]...\n"
    "                   [--project-root DIR] [FILTER...]";

namespace {

// The part of --help below the options: the limits and what an interrupt does.
const char* const kLimitsAndInterrupts = R"(
Limits: every run of the tool starts in a process group of its own (on Windows, a
job object). When the tool exits, whatever it left running in that group is
killed before the case's sandbox is removed. If a process that left the group
still holds stdout or stderr open, the suite waits about 2 seconds, then stops
reading and fails the case, naming the stream. A run of the tool that takes
longer than --timeout is ended with its group (SIGTERM, then SIGKILL a second
later; on Windows the job object ends it at once) and fails the case, showing
what the tool printed so far. A case still running after --slow-after seconds (60
unless given) is named once on the report; the cases that passed but took
longer are listed after the summary with their times.

Sealing (Linux): each run of the tool sees the same files, but only its sandbox
home is writable. What it writes into the caller's real home, the temporary
folders or the project root lands in a private layer instead and fails the case,
one line a path ("the tool wrote outside its sandbox: PATH"); everything else is
read-only to it. It has a network of its own with only loopback up, and no
capability. It sees only its own run's processes (PID and IPC namespaces of its
own), a /dev of its own and an empty /run, and, sealed or not, no terminal.
Whatever it starts, however it detaches, ends when it ends (the case notes how
many were killed), and no tool outlives the suite, even when the suite is killed
with SIGKILL. --writable DIR keeps what it writes in DIR; --tracer and --debugger
run one case under a tracer or a debugger, inside the seal. Where the system
allows no namespaces, the report says so
at the top and the run goes on contained by process group only. --seal off
turns sealing off, --seal require refuses to run without it (exit status 2).
Windows: a tool's job object holds what it starts; the file system is not
sealed.

Interrupts: on SIGINT, SIGTERM or SIGHUP (Windows: Ctrl-C, Ctrl-Break, closing
the console) no further case starts, every running tool is ended with its
group as at a time limit, every sandbox is removed, the running cases are reported as stopped, and
the summary says the run was interrupted. The exit status is then 128 plus the
signal's number (130 for SIGINT).

Output: each stream of the tool is kept up to --max-output bytes; a tool that
prints more is cut off (its pipe is closed) and its case fails, naming the
stream and the limit. Long values and messages are shortened in the report;
--keep-failed keeps a failing case's sandbox, and beside it a folder of the
suite's with stdout.actual and stderr.actual, what the tool printed, and
rerun.sh, which runs the tool again as the case did; the report names both.

Progress: on a terminal a status line stays at the bottom while the run goes on,
below the case lines: the cases ended and selected, how many run and failed, the
run's time, and the cases running longer than --slow-after, longest first. It is
redrawn at most ten times a second and erased before the summary. --progress
never leaves it out, always draws it into a file or pipe too; under auto, a
report that is no terminal, or TERM=dumb, has none.

Project: the golden files are read (and blessed) under the project root built
into this program, or the one --project-root or GOLDEN_LIVE_PROJECT_ROOT names.
The tool is VESK_BINARY when it is set, else --default-tool, else the build's
default (the bundled stand-in, or the tool the build was configured with),
else <project root>/target/debug/vesk. The report's first lines name both. A
built-in root that does not exist (an installed program in another checkout)
stops the run, exit status 2, unless another is named.

Flaky tools: --retries N (or GOLDEN_LIVE_RETRIES) runs a failing case up to N
more times, each in a fresh sandbox; one that then passes is reported FLAKY,
with its first failure, and the run passes. --fail-fast starts no case after
the first failure. Every run records the cases that failed in
GOLDEN_LIVE_STATE_DIR (else a folder of the build tree), never in a folder a
sealed tool may write; --rerun-failed runs exactly those.

Stream: --format json writes one JSON object a line to stdout as the run goes
(run_start, case_start, case_end, run_end) and the console report to stderr.

CI: XML_OUTPUT_FILE is where the JUnit report goes without --junit.
TEST_TOTAL_SHARDS and TEST_SHARD_INDEX (0-based), else GTEST_TOTAL_SHARDS and
GTEST_SHARD_INDEX, choose the shard without --shard; TEST_SHARD_STATUS_FILE is
touched when set. TEST_TMPDIR is where sandboxes are made. TEST_TIMEOUT (the
engine's limit for the whole run, in seconds) makes the default --timeout
shorter than it, so a hung tool fails its own case before the engine stops the
run. NO_COLOR turns off the colour that --color auto gives a terminal.
Under CI set to a true value, --bless is refused with exit status 2, since a
CI job that blesses hides every regression; --bless=force blesses anyway, as
GOLDEN_LIVE_UPDATE=always does (GOLDEN_LIVE_UPDATE=never: no blessing).
GOLDEN_LIVE_UPDATE=pending writes pending files as --pending does.

Exit status: 0 when no selected case failed, 1 when one did (or, under
--no-tests fail, when no case was selected), 2 for a bad command line or CI
variable, 3 when the report or the JUnit report could not be written (the run
then stops as on an interrupt), 128 + N when interrupted by signal N.
)";

// Compares characters directly, so the answer depends on no locale and a negative `char` is simply
// not a digit.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Numbers are decimal only: CLI11 would read "0x10" as 16 and "010" as 8,
// so leading zeros go before it reads the number.
const CLI::Validator kDecimal(
    [](std::string& text) -> std::string {
      // The empty text needs its own test: `all_of` holds for an empty range, and `size() - 1`
      // below would wrap around. A sign is no digit, so "-1" is refused here too.
      if (text.empty() || !std::all_of(text.begin(), text.end(), is_digit)) {
        // To CLI11 a validator's non-empty result is the failure message, and an empty one means
        // the text passed.
        return "expected a decimal number, got '" + text + "'";
      }
      // Keeps at least one digit. "010" has its first other digit at 1, so min(1, 2) drops one
      // character and leaves "10"; "000" has none, so min(npos, 2) drops two and leaves "0".
      text.erase(0, std::min(text.find_first_not_of('0'), text.size() - 1));
      return {};
    },
    "");

// A value that looks like an option is one the user forgot to give: in
// `--junit --list` the report would go to a file named "--list" and the
// whole suite would run. Reads CLI11's own list of which options take a
// value.
std::optional<UsageError> option_as_value(const CLI::App& app,
                                          const std::vector<std::string>& args) {
  // Stops one short of the end, as the last word has no follower to mistake for its value. With
  // `--junit --list` the first step already returns "--junit: expected PATH, got the option
  // '--list'".
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    // What follows a bare `--` is positional, so words there that look like options are plain
    // filters.
    if (args[i] == "--") break;
    // With `=` the value is attached and cannot have been forgotten, so `--junit=--list` passes
    // this check.
    if (args[i].rfind("--", 0) != 0 || args[i].find('=') != std::string::npos) continue;
    const CLI::Option* option = app.get_option_no_throw(args[i]);
    // An unknown name is left for CLI11 to report. A flag expects no value (its minimum is 0), so
    // another option may follow it.
    if (option == nullptr || option->get_expected_min() == 0) continue;
    // Looks for two dashes, not one: a value such as `-x` goes on to CLI11 and the option's own
    // checks.
    if (args[i + 1].rfind("--", 0) == 0) {
      return UsageError{args[i] + ": expected " + option->get_type_name() + ", got the option '" +
                        args[i + 1] + "'"};
    }
  }
  return std::nullopt;
}

// Accepts the whole 64-bit range and nothing else. `from_chars` reads base 10, so "010" is 10
// without the zeros being stripped first; "12x" fails because the reading stops before the end,
// and 18446744073709551616, one past the largest value, fails as out of range.
std::optional<std::uint64_t> parse_seed(std::string_view text) {
  std::uint64_t value = 0;
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// CLI11's help opens with a usage line of its own; the help shows
// `kUsage` alone, which names every option.
class HelpWithoutUsage final : public CLI::Formatter {
 public:
  std::string make_usage(const CLI::App*, std::string) const override { return {}; }
};

}  // namespace

// Resolves a relative directory against the current one and requires that it exists as a
// directory. The message leaves out where the text came from, so that each caller can put its own
// source in front, as `apply_values` does with "--project-root: ".
std::variant<std::filesystem::path, UsageError> project_root_directory(std::string_view text) {
  if (text.empty()) return UsageError{"the directory is empty"};
  std::error_code error;
  std::filesystem::path root = std::filesystem::absolute(path_from_utf8(text), error);
  // Normalising works on the text alone: "/work/./a/../b" comes back as "/work/b". It comes after
  // the check, so the path that was looked up is the one the user named.
  if (!error && std::filesystem::is_directory(root, error)) return root.lexically_normal();
  // The system's reason is added only when there is one; a path that names a regular file gets the
  // plain "is not a directory".
  return UsageError{"'" + std::string(text) + "' is not a directory" +
                    (error ? ": " + error.message() : std::string())};
}

namespace {

// What the command line gives as text or a number, before it is checked
// and turned into `Options`; each `given` pointer says whether it was.
struct RawValues {
  // These zeros are placeholders, not defaults: `apply_values` reads the numbers only when their
  // option was given. That matters for the time limit, where a given 0 means no limit.
  unsigned threads = 0;
  unsigned retries = 0;
  unsigned timeout_seconds = 0;
  double slow_after_seconds = 0;
  // Read only when their option was given, so the empty text here is not taken for an empty value
  // from the user.
  std::string shard, seed, junit, project_root, bless, pending;
  // From here to `format` the words are read whether given or not, so each initial value must be
  // one of the words its option accepts and is the real default.
  std::string color = "auto";
  std::string progress = "auto";
  std::string no_tests = "warn";
  std::string seal = "auto";
  std::string unreferenced = "warn";
  std::string format = "text";
  // These point into the `CLI::App` that owns the options and are null until the `add_..._options`
  // functions have run, so a `RawValues` may be read only while that app lives.
  const CLI::Option* threads_given = nullptr;
  const CLI::Option* retries_given = nullptr;
  const CLI::Option* timeout_given = nullptr;
  const CLI::Option* slow_after_given = nullptr;
  const CLI::Option* shard_given = nullptr;
  const CLI::Option* seed_given = nullptr;
  const CLI::Option* junit_given = nullptr;
  const CLI::Option* project_root_given = nullptr;
  const CLI::Option* bless_given = nullptr;
  const CLI::Option* pending_given = nullptr;
};

// Has an answer only after the parse, which does the counting. It is what tells `--timeout 0` from
// no `--timeout`.
bool given(const CLI::Option* option) { return option != nullptr && option->count() > 0; }

// Which cases run, and in what order.
void add_selection_options(CLI::App& app, Options& options, RawValues& raw) {
  // Bound by reference, like the other variables handed to CLI11 here: the parse writes into
  // `options` and `raw`, so both must stay where they are until it is over.
  app.add_flag("--exact", options.exact, "FILTER and --skip match whole case names only");
  // May be repeated: `--skip a --skip b` collects both patterns, where another policy could keep
  // one or refuse the second.
  app.add_option("--skip", options.skip, "Leave out cases whose name contains PATTERN")
      ->type_name("PATTERN")
      ->expected(1)
      // One word per --skip: without this CLI11 keeps taking the words that
      // follow, so `--skip fork golden` would skip "golden" instead of
      // selecting it.
      ->allow_extra_args(false)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  app.add_flag("--list", options.list, "List the selected cases instead of running them");
  app.add_flag("--list-families", options.list_families,
               "List the selected cases with their family (golden, fork, pick_spec, data)");
  raw.no_tests = "warn";
  // `IsMember` refuses any other word during the parse, so `apply_values` can compare with "fail"
  // and take the rest as "warn". The other word options rely on the same.
  app.add_option("--no-tests", raw.no_tests,
                 "When no case is selected: warn and succeed (warn), or fail (fail)")
      ->type_name("warn|fail")
      ->check(CLI::IsMember({"warn", "fail"}));
  // Taken as text because K/N is not a number; `apply_values` hands it to `parse_shard`.
  raw.shard_given =
      app.add_option("--shard", raw.shard,
                     "Run the K-th of N disjoint slices of the selected cases (default: "
                     "TEST_TOTAL_SHARDS and TEST_SHARD_INDEX, or GTEST_TOTAL_SHARDS and "
                     "GTEST_SHARD_INDEX)")
          ->type_name("K/N");
  app.add_flag("--shuffle", options.shuffle, "Run the cases in a random order; prints its seed");
  // Taken as text so that `parse_seed` decides what a seed is and the error can quote what was
  // typed. Giving a seed also turns shuffling on, without `--shuffle`.
  raw.seed_given =
      app.add_option("--shuffle-seed", raw.seed, "Run the cases in the random order of seed N")
          ->type_name("N");
  app.add_flag("--rerun-failed", options.rerun_failed,
               "Run only the cases that failed in the last run that recorded its failures "
               "(every run does, in GOLDEN_LIVE_STATE_DIR or the build tree)");
  // The positional option: it collects the words no other option takes. This is why `--skip` and
  // `--writable` must stop after one word.
  app.add_option("FILTER", options.filters, "Run only cases whose name contains FILTER");
}

// How each run of the tool goes: threads, limits, the project and the seal.
void add_running_options(CLI::App& app, Options& options, RawValues& raw) {
  // CLI11 puts a transform in front of the checks, so the range is tested on the cleaned text. "0"
  // is refused, as a run needs at least one thread.
  raw.threads_given = app.add_option("--test-threads", raw.threads,
                                     "Run N cases at once (default: hardware threads)")
                          ->type_name("N")
                          ->transform(kDecimal)
                          ->check(CLI::Range(1u, 1024u));
  // Written straight into the settings, whose own default stays when the option is absent. With
  // `kb_is_1000`, "64MB" is 64,000,000 bytes and "1MiB" is 1,048,576.
  app.add_option("--max-output", options.settings.max_output,
                 "Keep at most BYTES of each stream of the tool; a case whose tool prints more "
                 "fails (default: 64MiB; units such as KiB, MiB, MB are allowed)")
      ->type_name("BYTES")
      ->transform(CLI::AsSizeValue(/*kb_is_1000=*/true))
      // Added last, so it runs first (CLI11 puts each transform in front):
      // the size reader would take "-1" for the largest number there is.
      ->transform(CLI::Validator(
          [](std::string& text) -> std::string {
            // Splits the text into digits and unit: for "010KiB" `unit` points at the "K".
            const auto unit = std::find_if_not(text.begin(), text.end(), is_digit);
            // No leading digit means an empty text, a sign or a bare unit, all refused. Only
            // letters may follow the digits, so "1.5MiB" and "1 MiB" are refused as well.
            if (unit == text.begin() ||
                !std::all_of(unit, text.end(), [](char c) { return std::isalpha(c) != 0; })) {
              return "BYTES is a whole decimal number, with or without a unit: 1048576, 1MiB, "
                     "64MB";
            }
            // At least 1, since a text without leading digits was refused above; `digits - 1`
            // below therefore cannot wrap.
            const std::size_t digits = static_cast<std::size_t>(unit - text.begin());
            // Bounded by the digits, not the whole text, so that one digit is left in front of the
            // unit: "010KiB" becomes "10KiB", and "00KiB", whose first other character is the "K"
            // at 2, loses min(2, 1) = 1 and becomes "0KiB".
            text.erase(0, std::min(text.find_first_not_of('0'), digits - 1));
            return {};
          },
          ""));
  // Zero is inside the range on purpose, as it stands for no limit. The upper end is 31 days,
  // 2,678,400 seconds.
  raw.timeout_given =
      app.add_option("--timeout", raw.timeout_seconds,
                     "Kill a run of the tool after SECONDS, failing its case; 0: no limit "
                     "(default: 600)")
          ->type_name("SECONDS")
          ->transform(kDecimal)
          ->check(CLI::Range(0u, 31u * 24 * 3600));
  // A flag that takes its word only after '=': `--bless force` leaves
  // "force" a filter, as it always was.
  raw.bless_given =
      app.add_flag("--bless", raw.bless,
                   "Where a golden file (.exitcode, .stdout) disagrees with the tool, rewrite the "
                   "file with what the tool did instead of failing the case");
  // Its folder only after '=', as --bless takes its word.
  raw.pending_given =
      app.add_flag("--pending", raw.pending,
                   "Where a golden file disagrees with the tool or is missing, write what the tool "
                   "did beside it as <file>.new, and fail the case as always; --pending=DIR "
                   "writes them into DIR instead (default: GOLDEN_LIVE_UPDATE=pending)");
  app.add_option("--unreferenced", raw.unreferenced,
                 "After a run of every case in which each passed, golden files that no case "
                 "read are named (warn, the default), fail the run (fail) or are removed "
                 "(delete)")
      ->type_name("warn|fail|delete")
      ->check(CLI::IsMember({"warn", "fail", "delete"}));
  // Zero is accepted, and as `options.retries` is set only when the option was given, `--retries
  // 0` stays distinct from leaving it out.
  raw.retries_given =
      app.add_option("--retries", raw.retries,
                     "Run a failing case up to N more times, each in a fresh sandbox; one that "
                     "then passes is reported FLAKY (default: GOLDEN_LIVE_RETRIES, else 0)")
          ->type_name("N")
          ->transform(kDecimal)
          ->check(CLI::Range(0u, kMaxRetries));
  app.add_flag("--fail-fast", options.fail_fast,
               "Start no further case once one has failed; the rest are reported as not run");
  raw.project_root_given =
      app.add_option("--project-root", raw.project_root,
                     "Read and bless the golden files under DIR/tests/golden/live instead of "
                     "the project built in (default: GOLDEN_LIVE_PROJECT_ROOT when set)")
          ->type_name("DIR");
  // Stored as typed: nothing in the parsing looks whether PATH exists.
  app.add_option("--default-tool", options.settings.project.default_tool,
                 "Test PATH when VESK_BINARY is unset (default: the build's default tool)")
      ->type_name("PATH");
  app.add_option("--seal", raw.seal,
                 "Seal the runs of the tool (Linux): auto (the default: where the system allows "
                 "it), require (exit 2 where it does not) or off")
      ->type_name("WHEN")
      ->check(CLI::IsMember({"auto", "require", "off"}));
  // One DIR for each use, as with `--skip`, so that `--writable out fork` still selects the cases
  // named "fork".
  app.add_option("--writable", options.writable,
                 "Let sealed runs of the tool write DIR for real, keeping what they write there "
                 "(a coverage or record folder; GOLDEN_LIVE_WRITABLE adds a list)")
      ->type_name("DIR")
      ->expected(1)
      ->allow_extra_args(false)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  app.add_flag("--share-network", options.share_network,
               "Sealed runs of the tool keep the host's network (for a server the job started)");
  app.add_flag("--no-capture", options.no_capture,
               "Show what the tool prints as it prints it, each line after its case's name when "
               "cases run at once; it is still captured and judged");
  // The command and its arguments are one shell word, hence the quotes in the type name. Unquoted,
  // `--debugger gdb --args` would leave `--args` to be read as an option of this program.
  app.add_option("--debugger", options.debugger,
                 "Run the one selected case with the tool started as CMD ARGS <tool> live ..., "
                 "sharing the terminal, without a time limit (gdb --args, lldb --)")
      ->type_name("'CMD ARGS'");
  app.add_option("--tracer", options.tracer,
                 "Run the one selected case with the tool started as CMD ARGS <tool> live ..., "
                 "its output captured and judged, without a time limit (strace -f -o FILE)")
      ->type_name("'CMD ARGS'");
}

// What the report shows, and where it goes besides the console.
void add_report_options(CLI::App& app, Options& options, RawValues& raw) {
  app.add_flag("--keep-failed", options.settings.keep_failed,
               "Keep the sandbox of each failing case, and beside it what the tool "
               "printed (stdout.actual, stderr.actual) and rerun.sh");
  // Whether it was given is kept so that an empty path can be refused without refusing a command
  // line that has no `--junit`.
  raw.junit_given = app.add_option("--junit", raw.junit,
                                   "Write a JUnit XML report to PATH when the run ends "
                                   "(default: XML_OUTPUT_FILE when it is set)")
                        ->type_name("PATH");
  app.add_option("--color", raw.color,
                 "Colour the report: on a terminal (auto, the default; NO_COLOR turns it off), "
                 "always or never")
      ->type_name("WHEN")
      ->check(CLI::IsMember({"auto", "always", "never"}));
  app.add_option("--progress", raw.progress,
                 "Keep a status line at the bottom of the terminal while the run goes on: on a "
                 "terminal (auto, the default; not under TERM=dumb), always or never")
      ->type_name("WHEN")
      ->check(CLI::IsMember({"auto", "always", "never"}));
  // Time on the report: when a running case is named, and each case's time.
  raw.slow_after_given =
      app.add_option("--slow-after", raw.slow_after_seconds,
                     "Name a case still running after SECONDS, and list the cases that passed "
                     "but took longer, with their times (default: 60)")
          ->type_name("SECONDS")
          ->check(CLI::Range(0.001, 31.0 * 24 * 3600));
  app.add_flag("--report-time", options.report_time, "Show each case's time on its ok/FAILED line");
  app.add_option("--format", raw.format,
                 "text (the default): the console report on stdout; json: one JSON object a line "
                 "on stdout for each event of the run (or each case of --list), the console "
                 "report on stderr")
      ->type_name("text|json")
      ->check(CLI::IsMember({"text", "json"}));
}

// Maps every word but "always" and "never" to automatic; `IsMember` has let through no other word
// than "auto" by then.
TerminalMode terminal_mode(const std::string& word) {
  return word == "always"  ? TerminalMode::always
         : word == "never" ? TerminalMode::never
                           : TerminalMode::automatic;
}

// The values that need more than CLI11's checks, and the modes the words name.
std::optional<UsageError> apply_values(const RawValues& raw, Options& options) {
  // Left empty when not given, so that whoever reads the options picks the default: `start_run`
  // falls back to `default_threads()`.
  if (given(raw.threads_given)) options.threads = raw.threads;
  if (given(raw.retries_given)) options.retries = raw.retries;
  options.format = raw.format == "json" ? ReportFormat::json : ReportFormat::text;
  if (given(raw.project_root_given)) {
    auto root = project_root_directory(raw.project_root);
    // The error is changed in place to name the option, then returned; past this branch the
    // variant is known to hold a path, which the `std::get` below depends on.
    if (auto* error = std::get_if<UsageError>(&root)) {
      error->message = "--project-root: " + error->message;
      return *error;
    }
    options.settings.project.project_root = std::get<std::filesystem::path>(std::move(root));
  }
  // Rounded, not cut off, because the product may fall just below the whole number: 1.005 * 1000
  // is 1004.9999999999999 as a double, which should give 1005 ms. The smallest value the option
  // accepts, 0.001, gives 1 ms, so the result is not zero.
  if (given(raw.slow_after_given)) {
    options.settings.still_running_after =
        std::chrono::milliseconds(std::llround(raw.slow_after_seconds * 1000));
  }
  if (given(raw.bless_given)) {
    // A bare `--bless` arrives as the text "true". Anything else after `=` is an error, so
    // `--bless=false` is refused and not taken as a request to bless.
    if (raw.bless != "true" && raw.bless != "force") {
      return UsageError{"--bless: expected --bless or --bless=force, got '--bless=" + raw.bless +
                        "'"};
    }
    options.settings.bless = true;
    options.bless_forced = raw.bless == "force";
  }
  if (given(raw.pending_given)) {
    // Relies on the block above having set `bless`, so the two blocks must keep this order.
    if (options.settings.bless) return UsageError{"--bless and --pending exclude each other"};
    if (raw.pending.empty()) return UsageError{"--pending: the directory is empty"};
    options.settings.pending = true;
    // "true" is what a bare `--pending` gives and leaves the directory unset, which means beside
    // each golden file. A directory of that very name has to be written `--pending=./true`.
    if (raw.pending != "true") options.settings.pending_directory = path_from_utf8(raw.pending);
  }
  // `delete` is a C++ keyword, so the enumerator for that word is `remove`.
  options.unreferenced = raw.unreferenced == "fail"     ? UnreferencedGolden::fail
                         : raw.unreferenced == "delete" ? UnreferencedGolden::remove
                                                        : UnreferencedGolden::warn;
  options.fail_without_cases = raw.no_tests == "fail";
  // Kept apart from the limit itself, which cannot show whether it was chosen: `--timeout 600` and
  // no `--timeout` ask for the same time.
  options.time_limit_given = given(raw.timeout_given);
  if (given(raw.timeout_given)) {
    // An empty limit means none: 0 gives `nullopt`, and 90 gives 90,000 ms. The conditional needs
    // the spelled-out optional type, as `nullopt` and a duration have no common type.
    options.settings.time_limit =
        raw.timeout_seconds == 0
            ? std::nullopt
            : std::optional<std::chrono::milliseconds>(std::chrono::seconds(raw.timeout_seconds));
  }
  // Slices count from 1 here, so with N = 4 the last one is 4/4, unlike the 0-based
  // TEST_SHARD_INDEX.
  if (given(raw.shard_given)) {
    options.shard = parse_shard(raw.shard);
    if (!options.shard) {
      return UsageError{"--shard: expected K/N with 1 <= K <= N, got '" + raw.shard + "'"};
    }
  }
  if (given(raw.seed_given)) {
    options.shuffle_seed = parse_seed(raw.seed);
    if (!options.shuffle_seed) {
      return UsageError{"--shuffle-seed: expected a number from 0 to 18446744073709551615, got '" +
                        raw.seed + "'"};
    }
    // Without this, `--shuffle-seed 7` on its own would record a seed but not ask for a random
    // order.
    options.shuffle = true;
  }
  if (given(raw.junit_given)) {
    if (raw.junit.empty()) return UsageError{"--junit: the path is empty"};
    options.junit = path_from_utf8(raw.junit);
  }
  options.seal = raw.seal == "require" ? SealMode::required
                 : raw.seal == "off"   ? SealMode::off
                                       : SealMode::automatic;
  options.color = terminal_mode(raw.color);
  options.progress = terminal_mode(raw.progress);
  return std::nullopt;
}

}  // namespace

// Gives exactly one of three results: the options, the help text, or the first error met. Printing
// and exiting are left to the caller, which lets `start_run` drop an error or help that is
// answered later.
ParsedOptions parse_options(const std::vector<std::string>& args) {
  Options options;
  RawValues raw;
  // Declared after `options` and `raw`, which it refers to, and so destroyed before them.
  CLI::App app{"Runs the golden cases of `vesk live` against the tool named by VESK_BINARY.",
               "golden_live"};
  // All three groups must be registered before the check and the parse below. CLI11's help also
  // lists the options in this order.
  add_selection_options(app, options, raw);
  add_running_options(app, options, raw);
  add_report_options(app, options, raw);
  app.footer(kLimitsAndInterrupts);
  app.formatter(std::make_shared<HelpWithoutUsage>());

  // Runs before the parse, so a forgotten value wins over everything else on the line: `--junit
  // --help` is a usage error, not a request for help.
  if (auto usage = option_as_value(app, args)) return *usage;
  // CLI11 wants the arguments last to first, without the program name.
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    // CLI11 takes the words off the back of the vector, so it needs this copy and not `args`:
    // {"--list", "fork"} goes in as {"fork", "--list"}.
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    // Must come before the handler below: `CallForHelp` derives from `ParseError`, which would
    // otherwise catch it and report `--help` as an error.
    return HelpRequest{app.help()};
  } catch (const CLI::ParseError& e) {
    return UsageError{e.what()};
  }
  // Only after a successful parse are the counts behind `given` and the checked words there to be
  // read. On an error the half-filled `options` is discarded.
  if (auto error = apply_values(raw, options)) return *error;
  return options;
}

}  // namespace golden_live::harness
