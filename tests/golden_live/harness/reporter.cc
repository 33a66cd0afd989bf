/*
 * Turns the run's events into console text and passes the same events on to a list of reporters.
 * The console reporter holds one mutex for the whole of each event, so lines from cases that end
 * on different threads do not mix. Its report events end with a flush that records the first write
 * error, which can be asked for at any time. The closing report is built from the summary's cases
 * and outcomes rather than from anything remembered from earlier events.
 */
#include "harness/reporter.h"

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <utility>

#include "harness/report_stream.h"
#include "text/escape.h"

namespace golden_live::harness {
namespace {

// Rounds to two decimals: 1234 ms gives "1.23s", and 2 ms gives "0.00s".
std::string seconds(std::chrono::nanoseconds d) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2fs", std::chrono::duration<double>(d).count());
  return buf;
}

constexpr std::string_view kGreen = "\x1b[32m";
constexpr std::string_view kRed = "\x1b[31m";
constexpr std::string_view kReset = "\x1b[0m";

// "60 seconds", "1 second", "0.25 seconds".
std::string spoken_seconds(std::chrono::milliseconds d) {
  const double value = std::chrono::duration<double>(d).count();
  char buf[48];
  // %g drops trailing zeros, so 60000 ms gives "60" and 250 ms gives "0.25". The exact comparison
  // with 1.0 holds because 1000 ms converts to exactly 1.
  std::snprintf(buf, sizeof buf, "%g %s", value, value == 1.0 ? "second" : "seconds");
  return buf;
}

const char* verdict_word(Verdict verdict) {
  switch (verdict) {
    case Verdict::passed:
      return "ok";
    case Verdict::failed:
      return "FAILED";
    case Verdict::stopped:
      return "stopped";
    case Verdict::not_run:
      break;
  }
  // Sits after the switch so that a value without a case of its own still gets a word.
  return "not run";
}

}  // namespace

std::string run_alone_line(std::string_view case_name) {
  return "run this case alone: golden_live --exact " + std::string(case_name);
}

std::string failure_summary(const CaseOutcome& outcome) {
  const std::string_view message = outcome.message;
  // Without a newline, find returns npos and substr keeps the whole message.
  std::string line(message.substr(0, message.find('\n')));
  if (outcome.failed_check.empty()) return line;
  return outcome.failed_check + " check failed: " + line;
}

// The caller must hold `mutex_`. Once an error is stored it is never replaced, so the reason given
// is that of the first failure and not of a later one it led to.
void ConsoleReporter::flush_and_check() {
  if (write_error_.empty()) write_error_ = flush_report(out_);
}

// Locks because a case ending on another thread may be storing the error; the text is returned as
// a copy for the same reason.
std::string ConsoleReporter::write_error() const {
  std::lock_guard lock(mutex_);
  return write_error_;
}

void ConsoleReporter::run_start(std::size_t selected, std::size_t /*filtered_out*/) {
  std::lock_guard lock(mutex_);
  out_ << "\nrunning " << selected << (selected == 1 ? " test\n" : " tests\n");
  if (shuffle_seed_) out_ << "shuffle seed: " << *shuffle_seed_ << '\n';
  flush_and_check();
}

// Reads only members that are const after construction, so it needs no lock. The reset code
// follows the text at once, which keeps the colour from running into what is printed next.
std::string ConsoleReporter::coloured(std::string_view colour, std::string_view text) const {
  if (!colour_) return std::string(text);
  std::string out(colour);
  out += text;
  out += kReset;
  return out;
}

void ConsoleReporter::case_still_running(const TestCase& test, std::chrono::milliseconds after) {
  std::lock_guard lock(mutex_);
  out_ << "test " << test.name << " is still running after " << spoken_seconds(after) << '\n';
  flush_and_check();
}

void ConsoleReporter::case_end(const TestCase& test, const CaseOutcome& outcome) {
  std::lock_guard lock(mutex_);
  const char* word = verdict_word(outcome.verdict);
  out_ << "test " << test.name << " ... "
       << (outcome.verdict == Verdict::passed   ? coloured(kGreen, word)
           : outcome.verdict == Verdict::failed ? coloured(kRed, word)
                                                : std::string(word));
  if (report_time_) out_ << " <" << seconds(outcome.duration) << ">";
  out_ << '\n';
  for (const std::string& note : outcome.notes) out_ << shown_on_console(note) << '\n';
  // The case's line goes out before its warnings, so the two appear in that order when both
  // streams share a terminal. Failures on the error stream are not recorded in `write_error_`.
  flush_and_check();
  for (const std::string& warning : outcome.warnings) {
    err_ << "warning: " << test.name << ": " << shown_on_console(warning) << '\n';
  }
  err_.flush();
}

void ConsoleReporter::run_end(const RunSummary& summary) {
  std::lock_guard lock(mutex_);
  std::size_t passed = 0, failed = 0, stopped = 0, not_run = 0, blessed = 0;
  std::string failed_names;
  // The two vectors run in parallel: outcome i belongs to case i, so there must be an outcome for
  // each case.
  for (std::size_t i = 0; i < summary.cases.size(); ++i) {
    const CaseOutcome& outcome = summary.outcomes[i];
    // Counted before the verdict is looked at, so files blessed by a case that did not pass count
    // too.
    blessed += outcome.blessed_files;
    switch (outcome.verdict) {
      case Verdict::passed:
        ++passed;
        // This continue moves on to the next case, not just out of the switch; only a failed case
        // reaches the code below it.
        continue;
      case Verdict::stopped:
        ++stopped;
        continue;
      case Verdict::not_run:
        ++not_run;
        continue;
      case Verdict::failed:
        break;
    }
    // The postfix increment counts the failure and prints the heading for the first one only.
    if (failed++ == 0) out_ << "\nfailures:\n";
    const TestCase& test = *summary.cases[i];
    out_ << "\n---- " << test.name << " ----\n"
         << shown_on_console(outcome.message) << '\n'
         << "(case defined at " << test.file << ':' << test.line << ")\n";
    for (const std::string& line : outcome.rerun_lines) out_ << shown_on_console(line) << '\n';
    out_ << run_alone_line(test.name) << '\n';
    failed_names += "    " + test.name + '\n';
  }
  if (failed > 0) out_ << "\nfailures:\n" << failed_names;
  const std::string passed_text = std::to_string(passed) + " passed";
  const std::string failed_text = std::to_string(failed) + " failed";
  out_ << "\nresult: " << (passed > 0 ? coloured(kGreen, passed_text) : passed_text) << ", "
       << (failed > 0 ? coloured(kRed, failed_text) : failed_text);
  // Stopped and not-run cases are mentioned only here, so without an interruption the result line
  // leaves them out.
  if (summary.interruption) {
    out_ << "; interrupted by " << summary.interruption->name << ": " << stopped << " stopped, "
         << not_run << " not run";
  }
  if (summary.bless) {
    out_ << "; " << blessed << (blessed == 1 ? " golden file" : " golden files") << " blessed";
  }
  out_ << '\n'
       << summary.filtered_out << " filtered out; finished in " << seconds(summary.elapsed) << '\n';
  // Runs with `mutex_` already held and must not lock it again, since the mutex is not recursive.
  write_slow_cases(summary);
  out_ << '\n';
  flush_and_check();
}

void ConsoleReporter::run_warning(const std::string& text) {
  std::lock_guard lock(mutex_);
  err_ << "warning: " << text << '\n';
  err_.flush();
}

// The list keeps plain pointers and owns none of its reporters, so each must outlive it. It takes
// no lock of its own when passing events on; each reporter guards its own output.
void ReporterList::run_warning(const std::string& text) {
  for (Reporter* reporter : reporters_) reporter->run_warning(text);
}

void ConsoleReporter::write_slow_cases(const RunSummary& summary) {
  std::vector<std::pair<std::chrono::nanoseconds, const TestCase*>> slow;
  for (std::size_t i = 0; i < summary.cases.size(); ++i) {
    const CaseOutcome& outcome = summary.outcomes[i];
    // Strictly greater: with a limit of 60 seconds, a case that took exactly 60 is not listed. The
    // comparison is made in nanoseconds, so nothing is rounded away.
    if (outcome.verdict == Verdict::passed && outcome.duration > slow_after_) {
      slow.emplace_back(outcome.duration, summary.cases[i]);
    }
  }
  if (slow.empty()) return;
  // A stable sort leaves cases with equal times in the summary's order.
  std::stable_sort(slow.begin(), slow.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  out_ << "slow cases that passed (over " << spoken_seconds(slow_after_) << ", --slow-after):\n";
  for (const auto& [duration, test] : slow) {
    out_ << "    " << test->name << " <" << seconds(duration) << ">\n";
  }
}

void ReporterList::run_start(std::size_t selected, std::size_t filtered_out) {
  for (Reporter* reporter : reporters_) reporter->run_start(selected, filtered_out);
}

void ReporterList::case_still_running(const TestCase& test, std::chrono::milliseconds after) {
  for (Reporter* reporter : reporters_) reporter->case_still_running(test, after);
}

void ReporterList::case_end(const TestCase& test, const CaseOutcome& outcome) {
  for (Reporter* reporter : reporters_) reporter->case_end(test, outcome);
}

void ReporterList::run_end(const RunSummary& summary) {
  for (Reporter* reporter : reporters_) reporter->run_end(summary);
}

std::string ReporterList::write_error() const {
  for (const Reporter* reporter : reporters_) {
    // Returns at the first reporter with an error, so later ones are not asked.
    if (std::string why = reporter->write_error(); !why.empty()) return why;
  }
  return {};
}

}  // namespace golden_live::harness
