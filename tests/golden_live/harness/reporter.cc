/*
 * Turns the run's events into the console report and, through a list, hands the same events to
 * several reporters. Each console event builds its whole text in local variables and passes it to
 * the shared writer, which also hears when the run and its cases start and end. At the end of the
 * run the writer is finished first; then the outcomes are walked to print failures, flaky cases,
 * the result line and slow cases. Small text helpers keep the wording the same wherever a verdict,
 * a failure or a time is described.
 */
#include "harness/reporter.h"

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <sstream>
#include <utility>

#include "text/escape.h"

namespace golden_live::harness {
namespace {

// Two decimals, rounded: 12 ms prints as 0.01s.
std::string seconds(std::chrono::nanoseconds d) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2fs", std::chrono::duration<double>(d).count());
  return buf;
}

constexpr std::string_view kGreen = "\x1b[32m";
constexpr std::string_view kRed = "\x1b[31m";
constexpr std::string_view kYellow = "\x1b[33m";
constexpr std::string_view kReset = "\x1b[0m";

// "60 seconds", "1 second", "0.25 seconds".
std::string spoken_seconds(std::chrono::milliseconds d) {
  // 1000 ms converts to exactly 1.0, so comparing for equality is enough to choose the singular.
  const double value = std::chrono::duration<double>(d).count();
  char buf[48];
  std::snprintf(buf, sizeof buf, "%g %s", value, value == 1.0 ? "second" : "seconds");
  return buf;
}

// The switch has no default, so a compiler can warn when a new verdict is left out. `not_run`
// leaves the switch for the final return, which also gives every path a value.
const char* verdict_word(Verdict verdict) {
  switch (verdict) {
    case Verdict::passed:
      return "ok";
    case Verdict::failed:
      return "FAILED";
    case Verdict::stopped:
      return "stopped";
    case Verdict::flaky:
      return "FLAKY";
    case Verdict::not_run:
      break;
  }
  return "not run";
}

// The section of one case after the summary's "failures:" or "flaky:":
// a message, where the case is defined, and the ways back to it.
void write_case_section(std::ostream& out, const TestCase& test, const std::string& message,
                        const std::vector<std::string>& lines_after) {
  out << "\n---- " << test.name << " ----\n"
      << shown_on_console(message) << '\n'
      << "(case defined at " << test.file << ':' << test.line << ")\n";
  for (const std::string& line : lines_after) out << shown_on_console(line) << '\n';
  out << run_alone_line(test.name) << '\n';
}

}  // namespace

std::string run_alone_line(std::string_view case_name) {
  return "run this case alone: golden_live --exact " + std::string(case_name);
}

std::string failure_summary(std::string_view failed_check, std::string_view message) {
  // Without a newline `find` returns npos and the whole message is kept. A failed check "golden
  // stdout" with the message "differs" and more lines below gives "golden stdout check failed:
  // differs".
  std::string line(message.substr(0, message.find('\n')));
  if (failed_check.empty()) return line;
  return std::string(failed_check) + " check failed: " + line;
}

std::string failure_summary(const CaseOutcome& outcome) {
  return failure_summary(outcome.failed_check, outcome.message);
}

std::string flaky_text(const CaseOutcome& outcome) {
  return "passed on try " + std::to_string(outcome.tries) + " of " +
         std::to_string(outcome.allowed_tries);
}

std::string why_cut_short(const std::optional<Interrupt>& interruption, bool fail_fast) {
  if (interruption) return "the run was interrupted by " + interruption->name;
  if (fail_fast) return "the run stopped at the first failure (--fail-fast)";
  return "the run was stopped: its report could not be written";
}

std::string ConsoleReporter::write_error() const { return writer_.write_error(); }

void ConsoleReporter::run_start(std::size_t selected, std::size_t /*filtered_out*/) {
  std::ostringstream out;
  out << "\nrunning " << selected << (selected == 1 ? " test\n" : " tests\n");
  if (shuffle_seed_) out << "shuffle seed: " << *shuffle_seed_ << '\n';
  // `str()` on an rvalue stream can hand over its buffer instead of copying it.
  writer_.write(std::move(out).str());
  writer_.run_started(selected);
}

void ConsoleReporter::case_start(const TestCase& test) { writer_.case_started(test.name); }

std::string ConsoleReporter::coloured(std::string_view colour, std::string_view text) const {
  if (!colour_) return std::string(text);
  // The reset follows the text directly, so the colour does not run on into what is printed next.
  std::string out(colour);
  out += text;
  out += kReset;
  return out;
}

void ConsoleReporter::case_still_running(const TestCase& test, std::chrono::milliseconds after) {
  writer_.write("test " + test.name + " is still running after " + spoken_seconds(after) + '\n');
}

// Cases end on several threads, so the text is composed in locals first. The notes share one write
// with their case's line, which keeps them together.
void ConsoleReporter::case_end(const TestCase& test, const CaseOutcome& outcome) {
  std::ostringstream out;
  const char* word = verdict_word(outcome.verdict);
  // Only passed, failed and flaky have a colour; the other verdicts print as plain words.
  out << "test " << test.name << " ... "
      << (outcome.verdict == Verdict::passed   ? coloured(kGreen, word)
          : outcome.verdict == Verdict::failed ? coloured(kRed, word)
          : outcome.verdict == Verdict::flaky  ? coloured(kYellow, word)
                                               : std::string(word));
  if (outcome.verdict == Verdict::flaky) out << " (" << flaky_text(outcome) << ")";
  if (report_time_) out << " <" << seconds(outcome.duration) << ">";
  out << '\n';
  for (const std::string& note : outcome.notes) out << shown_on_console(note) << '\n';
  std::string warnings;
  // Warnings are gathered apart from the report because they go to the error stream. Each names
  // its case, since the case's own line is not on that stream.
  for (const std::string& warning : outcome.warnings) {
    warnings += "warning: " + test.name + ": " + shown_on_console(warning) + '\n';
  }
  // A flaky case is not reported to the writer as failed, because its last try passed.
  writer_.case_ended(test.name, outcome.verdict == Verdict::failed);
  writer_.write(std::move(out).str(), std::move(warnings));
}

void ConsoleReporter::run_end(const RunSummary& summary) {
  // The status line goes before the summary, which it would otherwise sit in.
  writer_.finish();
  std::ostringstream out;
  std::size_t passed = 0, failed = 0, flaky = 0, stopped = 0, not_run = 0, blessed = 0;
  std::string failed_names;
  // `cases` and `outcomes` run in parallel: index i must mean the same case in both. Inside the
  // switch, `continue` moves on to the next case, while `break` leaves only the switch, so failed
  // cases alone reach the code below it.
  for (std::size_t i = 0; i < summary.cases.size(); ++i) {
    const CaseOutcome& outcome = summary.outcomes[i];
    // Added before the switch, so files blessed by a case count whatever its verdict.
    blessed += outcome.blessed_files;
    switch (outcome.verdict) {
      case Verdict::passed:
        ++passed;
        continue;
      case Verdict::flaky:
        ++flaky;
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
    // The old value is tested, so the heading appears once, before the first failure, and not at
    // all in a run without one.
    if (failed++ == 0) out << "\nfailures:\n";
    std::vector<std::string> lines_after = outcome.rerun_lines;
    // `tries` includes the first one: 3 tries read "failed on all 3 tries (--retries 2)". The line
    // goes ahead of the rerun lines, in a copy, as the summary is const.
    if (outcome.tries > 1) {
      lines_after.insert(lines_after.begin(), "failed on all " + std::to_string(outcome.tries) +
                                                  " tries (--retries " +
                                                  std::to_string(outcome.tries - 1) + ")");
    }
    write_case_section(out, *summary.cases[i], outcome.message, lines_after);
    failed_names += "    " + summary.cases[i]->name + '\n';
  }
  // The names are listed again together, because the messages above may be long.
  if (failed > 0) out << "\nfailures:\n" << failed_names;
  write_flaky_cases(out, summary);
  const std::string passed_text = std::to_string(passed) + " passed";
  const std::string failed_text = std::to_string(failed) + " failed";
  // A count is coloured only when it is above zero.
  out << "\nresult: " << (passed > 0 ? coloured(kGreen, passed_text) : passed_text) << ", "
      << (failed > 0 ? coloured(kRed, failed_text) : failed_text);
  // With retries allowed the flaky count is shown even at zero; without them it is left out.
  if (summary.retries > 0) {
    const std::string flaky_count = std::to_string(flaky) + " flaky";
    out << ", " << (flaky > 0 ? coloured(kYellow, flaky_count) : flaky_count);
  }
  // An interruption takes precedence over fail-fast. Fail-fast is mentioned only if it left cases
  // out: a failure in the very last case adds nothing here.
  if (summary.interruption) {
    out << "; interrupted by " << summary.interruption->name << ": " << stopped << " stopped, "
        << not_run << " not run";
  } else if (summary.fail_fast && not_run > 0) {
    out << "; stopped at the first failure (--fail-fast): " << not_run << " not run";
  }
  if (summary.bless) {
    out << "; " << blessed << (blessed == 1 ? " golden file" : " golden files") << " blessed";
  }
  out << '\n'
      << summary.filtered_out << " filtered out; finished in " << seconds(summary.elapsed) << '\n';
  write_slow_cases(out, summary);
  out << '\n';
  writer_.write(std::move(out).str());
}

void ConsoleReporter::write_flaky_cases(std::ostream& out, const RunSummary& summary) const {
  bool first = true;
  for (std::size_t i = 0; i < summary.cases.size(); ++i) {
    const CaseOutcome& outcome = summary.outcomes[i];
    // The check for an empty list also guards the `front()` call below.
    if (outcome.verdict != Verdict::flaky || outcome.earlier_failures.empty()) continue;
    if (first) {
      out << "\nflaky cases (each failed, then passed on a later try; its first failure):\n";
      first = false;
    }
    const TestCase& test = *summary.cases[i];
    write_case_section(out, test, outcome.earlier_failures.front().message,
                       {test.name + ": " + flaky_text(outcome)});
  }
}

void ConsoleReporter::tool_output(std::string_view case_name, std::string_view line) {
  // A case "golden_a" that prints "hi" gives "golden_a | hi"; no newline is added here.
  std::string text = case_name.empty() ? std::string() : std::string(case_name) + " | ";
  text += shown_on_console(line);
  writer_.write(std::move(text));
}

void ConsoleReporter::run_warning(const std::string& text) {
  // The report's part is empty, so the warning goes to the error stream alone.
  writer_.write({}, "warning: " + text + '\n');
}

void ReporterList::run_warning(const std::string& text) {
  for (Reporter* reporter : reporters_) reporter->run_warning(text);
}

void ConsoleReporter::write_slow_cases(std::ostream& out, const RunSummary& summary) const {
  std::vector<std::pair<std::chrono::nanoseconds, const TestCase*>> slow;
  for (std::size_t i = 0; i < summary.cases.size(); ++i) {
    const CaseOutcome& outcome = summary.outcomes[i];
    // Strictly longer: a case that took exactly the threshold is not listed. The comparison is
    // made in nanoseconds, so nothing is rounded away. Flaky and failed cases are left out however
    // long they took.
    if (outcome.verdict == Verdict::passed && outcome.duration > slow_after_) {
      slow.emplace_back(outcome.duration, summary.cases[i]);
    }
  }
  if (slow.empty()) return;
  // Longest first; the stable sort keeps cases of equal duration in the summary's order.
  std::stable_sort(slow.begin(), slow.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  out << "slow cases that passed (over " << spoken_seconds(slow_after_) << ", --slow-after):\n";
  for (const auto& [duration, test] : slow) {
    out << "    " << test->name << " <" << seconds(duration) << ">\n";
  }
}

// The list holds plain pointers and does not own the reporters, so each must outlive it. They are
// called one after another on the calling thread, so a slow reporter delays those after it.
void ReporterList::run_start(std::size_t selected, std::size_t filtered_out) {
  for (Reporter* reporter : reporters_) reporter->run_start(selected, filtered_out);
}

void ReporterList::case_start(const TestCase& test) {
  for (Reporter* reporter : reporters_) reporter->case_start(test);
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
  // Stops at the first reporter with an error; the later ones are not asked.
  for (const Reporter* reporter : reporters_) {
    if (std::string why = reporter->write_error(); !why.empty()) return why;
  }
  return {};
}

}  // namespace golden_live::harness
