#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "harness/console_writer.h"
#include "harness/run_stop.h"
#include "harness/test_case.h"

namespace golden_live::harness {

/// How one case ended, or that it never started.
enum class Verdict {
  not_run,  ///< the run stopped before the case started
  passed,
  failed,
  stopped,  ///< the case was running when the run stopped: no verdict
  flaky,    ///< failed, then passed on a later try (--retries)
};

/// One try of a case that failed before the case's last try (--retries).
struct FailedTry {
  std::string message;       ///< as `CaseOutcome::message`
  std::string failed_check;  ///< as `CaseOutcome::failed_check`
};

/// How one case ended.
struct CaseOutcome {
  Verdict verdict = Verdict::not_run;
  std::string message;  ///< the failure's message; empty unless failed
  /// Which check failed ("golden stdout", "required text"); empty for a
  /// check of the case's own or when the case did not fail.
  std::string failed_check;
  /// Lines after the failure that lead back to it (a kept sandbox's
  /// `rerun.sh`); the report adds how to run the case alone after them.
  std::vector<std::string> rerun_lines;
  std::vector<std::string> notes;  ///< lines the case added to its report
  std::size_t blessed_files = 0;   ///< golden files the case rewrote (--bless)
  std::chrono::nanoseconds duration{};
  std::vector<std::string> warnings;  ///< what the case left behind, for stderr
  /// The golden files the case compared the tool with, by file name.
  std::vector<std::string> golden_files_read;
  /// The tries the case had, and the most it could have had (1 + --retries).
  unsigned tries = 1;
  unsigned allowed_tries = 1;
  /// The failures of the tries before the last, in the order they ran.
  std::vector<FailedTry> earlier_failures = {};
  /// The sandbox the case kept (--keep-failed); empty: none.
  std::string kept_sandbox = {};
};

/// The whole run, in registry order.
struct RunSummary {
  const std::vector<const TestCase*>& cases;
  const std::vector<CaseOutcome>& outcomes;
  std::size_t filtered_out = 0;
  std::chrono::nanoseconds elapsed{};
  std::optional<Interrupt> interruption;  ///< what stopped the run early, if anything
  bool bless = false;                     ///< the run rewrote failing golden files (--bless)
  /// Further tries a failing case was allowed (--retries); the summary then
  /// counts the flaky cases.
  unsigned retries = 0;
  /// No case started after the first failure (--fail-fast), so any not run
  /// were left out for that.
  bool fail_fast = false;
};

/// Why the cases of a run that never ended on their own were cut short: the
/// interrupt, else the first failure under --fail-fast, else a report that
/// could not be written.
std::string why_cut_short(const std::optional<Interrupt>& interruption, bool fail_fast);

/// The last line of every failure: how to run that case alone.
std::string run_alone_line(std::string_view case_name);

/// What the JUnit report's `message` gives for a failure: the check that
/// failed, then the message's first line.
std::string failure_summary(std::string_view failed_check, std::string_view message);
std::string failure_summary(const CaseOutcome& outcome);

/// "passed on try 2 of 3", said of a flaky case.
std::string flaky_text(const CaseOutcome& outcome);

/// Receives the run's events in the order they fire. `case_start`,
/// `case_still_running` and `case_end` are called from several threads;
/// implementations serialise their own output.
class Reporter {
 public:
  virtual ~Reporter() = default;
  virtual void run_start(std::size_t selected, std::size_t filtered_out) = 0;
  /// `test` starts on one of the run's threads; nothing by default.
  virtual void case_start(const TestCase& /*test*/) {}
  /// `test` started `after` ago and has not ended; called once per case.
  virtual void case_still_running(const TestCase& test, std::chrono::milliseconds after) = 0;
  virtual void case_end(const TestCase& test, const CaseOutcome& outcome) = 0;
  virtual void run_end(const RunSummary& summary) = 0;
  /// Something about the whole run the user should know (threads the system
  /// refused), said once; nothing by default.
  virtual void run_warning(const std::string& /*text*/) {}
  /// Why the report could not be written, once a write has failed; empty
  /// while every write succeeded.
  virtual std::string write_error() const = 0;
};

/// How the console report looks.
struct ConsoleReportSettings {
  bool colour = false;  ///< "ok", "FAILED" and the summary's counts in ANSI colour
  std::optional<std::uint64_t> shuffle_seed;  ///< said under the "running N tests" line
  bool report_time = false;                   ///< each case's line ends with its time
  /// A case still running after this is named; one that passed but took
  /// longer is listed after the summary (--slow-after).
  std::chrono::milliseconds slow_after = std::chrono::seconds(60);
  /// The line at the bottom of the terminal while the run goes on (--progress);
  /// none: the report has no such line.
  std::optional<StatusLine> status_line;
};

/// The console report: a line per case as it finishes ("test <name> ...
/// ok|FAILED|stopped"), followed by the case's notes, one a line; a line for
/// a case still running after the run's threshold; then each failure's whole
/// message, then "result: P passed, F failed" on a line of its own, which an
/// interrupted run continues with what interrupted it, and a run under
/// --bless with "; N golden files blessed". A shuffled run says its seed
/// under the "running N tests" line. With `colour`, "ok", "FAILED" and the
/// summary's counts are in ANSI colour. With `report_time` each case's line
/// ends with its time (`ok <0.012s>`). The cases that passed but took longer
/// than `slow_after` are listed after the summary, slowest first. With a
/// status line, it stands below the case lines until the summary, which
/// follows its erasure.
class ConsoleReporter final : public Reporter {
 public:
  /// The report goes to `out`; the cases' warnings to `err`.
  explicit ConsoleReporter(std::ostream& out, std::ostream& err,
                           const ConsoleReportSettings& settings = {})
      : colour_(settings.colour),
        shuffle_seed_(settings.shuffle_seed),
        report_time_(settings.report_time),
        slow_after_(settings.slow_after),
        writer_(out, err, settings.status_line, settings.slow_after) {}
  void run_start(std::size_t selected, std::size_t filtered_out) override;
  void case_start(const TestCase& test) override;
  void case_still_running(const TestCase& test, std::chrono::milliseconds after) override;
  void case_end(const TestCase& test, const CaseOutcome& outcome) override;
  void run_end(const RunSummary& summary) override;
  /// On the error stream, as "warning: <text>".
  void run_warning(const std::string& text) override;
  std::string write_error() const override;
  /// A line the tool of `case_name` printed, as it printed it (--no-capture):
  /// in the report, escaped as the console shows a tool's text, after the
  /// case's name and " | " unless `case_name` is empty.
  void tool_output(std::string_view case_name, std::string_view line);

 private:
  // The cases that passed but took longer than `slow_after_`, if any.
  void write_slow_cases(std::ostream& out, const RunSummary& summary) const;
  // Each flaky case with its first failure, if any.
  void write_flaky_cases(std::ostream& out, const RunSummary& summary) const;
  /// `text` in `colour` when the report is coloured, else as it is.
  std::string coloured(std::string_view colour, std::string_view text) const;

  const bool colour_;
  const std::optional<std::uint64_t> shuffle_seed_;
  const bool report_time_;
  const std::chrono::milliseconds slow_after_;
  ConsoleWriter writer_;
};

/// Hands each event to several reporters, in the order they were added.
class ReporterList final : public Reporter {
 public:
  void add(Reporter& reporter) { reporters_.push_back(&reporter); }
  void run_start(std::size_t selected, std::size_t filtered_out) override;
  void case_start(const TestCase& test) override;
  void case_still_running(const TestCase& test, std::chrono::milliseconds after) override;
  void case_end(const TestCase& test, const CaseOutcome& outcome) override;
  void run_end(const RunSummary& summary) override;
  void run_warning(const std::string& text) override;
  /// The first of the reporters' write errors; empty when none has one.
  std::string write_error() const override;

 private:
  std::vector<Reporter*> reporters_;
};

}  // namespace golden_live::harness
