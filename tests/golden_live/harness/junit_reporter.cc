/*
 * Writes the run's report as one JUnit XML document when the run ends. `run_start` only notes the
 * time; `run_end` pairs each selected case with its outcome, has `junit_document` build the whole
 * text in memory and hands that to `write_report_file`, keeping the error for `write_error`. The
 * writer is passed down through helpers that close the elements they open, except `write_counts`,
 * which adds attributes to the element its caller has just started. `prepare` looks at the path
 * alone, so it can report a problem before any case runs.
 */
#include "harness/junit_reporter.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "system/paths.h"
#include "system/report_file.h"
#include "text/iso_time.h"
#include "text/xml_writer.h"

namespace golden_live::harness {
namespace {

std::string seconds(std::chrono::nanoseconds d) {
  char buf[32];
  // Rounds to milliseconds: 1234567890 ns becomes "1.235". A 64-bit count of nanoseconds has at
  // most ten digits of whole seconds, so the buffer is large enough.
  std::snprintf(buf, sizeof buf, "%.3f", std::chrono::duration<double>(d).count());
  return buf;
}

// The failures of the tries before the last, as Surefire records reruns:
// `flakyFailure` under a case that passed in the end, `rerunFailure` under
// one that failed.
void write_earlier_failures(XmlWriter& xml, const CaseOutcome& outcome) {
  // Only flaky and failed cases get here, so a verdict other than flaky means failed.
  const char* element = outcome.verdict == Verdict::flaky ? "flakyFailure" : "rerunFailure";
  for (const FailedTry& failure : outcome.earlier_failures) {
    xml.start_element(element)
        .attribute("message", failure_summary(failure.failed_check, failure.message))
        .attribute("type", "failure")
        .start_element("stackTrace")
        .text(failure.message)
        .end_element()
        .end_element();
  }
}

void write_testcase(XmlWriter& xml, const EndedCase& ended,
                    const std::optional<Interrupt>& interruption, bool fail_fast) {
  const TestCase& test = *ended.test;
  const CaseOutcome& outcome = ended.outcome;
  xml.start_element("testcase")
      .attribute("name", test.name)
      .attribute("classname", "golden_live." + test.family)
      .attribute("time", seconds(outcome.duration))
      .attribute("file", test.file)
      .attribute("line", std::to_string(test.line));
  // A passed case adds no element for its verdict, and a flaky one adds only its earlier tries,
  // which leaves it a pass to readers of the report.
  switch (outcome.verdict) {
    case Verdict::failed: {
      // The attribute takes the short summary; the element's text holds the whole message, then
      // the rerun lines, then the line for running this case alone.
      std::string text = outcome.message + '\n';
      for (const std::string& line : outcome.rerun_lines) text += line + '\n';
      text += run_alone_line(test.name);
      xml.start_element("failure")
          .attribute("message", failure_summary(outcome))
          .attribute("type", "failure")
          .text(text)
          .end_element();
      write_earlier_failures(xml, outcome);
      break;
    }
    case Verdict::flaky:
      write_earlier_failures(xml, outcome);
      break;
    case Verdict::stopped:
      xml.start_element("error")
          .attribute("message",
                     "stopped before it ended: " + why_cut_short(interruption, fail_fast))
          .attribute("type", "stopped")
          .end_element();
      break;
    case Verdict::not_run:
      xml.start_element("skipped")
          .attribute("message", "not run: " + why_cut_short(interruption, fail_fast))
          .end_element();
      break;
    case Verdict::passed:
      break;
  }
  if (!outcome.notes.empty()) {
    std::string notes;
    for (const std::string& note : outcome.notes) notes += note + '\n';
    xml.start_element("system-out").text(notes).end_element();
  }
  // What the case left behind, as the console's stderr says it.
  if (!outcome.warnings.empty()) {
    std::string warnings;
    for (const std::string& warning : outcome.warnings) {
      warnings += "warning: " + test.name + ": " + warning + '\n';
    }
    xml.start_element("system-err").text(warnings).end_element();
  }
  xml.end_element();
}

// The counts both roots carry.
void write_counts(XmlWriter& xml, const std::vector<EndedCase>& cases,
                  std::chrono::nanoseconds elapsed) {
  // Passed and flaky cases have no count of their own. Of 10 cases with 1 failed, 2 flaky and 1
  // not run, this gives tests 10, failures 1, errors 0 and skipped 1; the other 8 are read as
  // passed.
  const auto count = [&](Verdict verdict) {
    return std::to_string(std::count_if(cases.begin(), cases.end(), [&](const EndedCase& e) {
      return e.outcome.verdict == verdict;
    }));
  };
  xml.attribute("tests", std::to_string(cases.size()))
      .attribute("failures", count(Verdict::failed))
      .attribute("errors", count(Verdict::stopped))
      .attribute("skipped", count(Verdict::not_run))
      .attribute("time", seconds(elapsed));
}

void write_property(XmlWriter& xml, std::string_view name, std::string_view value) {
  xml.start_element("property").attribute("name", name).attribute("value", value).end_element();
}

}  // namespace

std::string junit_document(const std::vector<EndedCase>& cases, std::chrono::nanoseconds elapsed,
                           const std::string& timestamp, const JUnitRunFacts& facts,
                           const std::optional<Interrupt>& interruption) {
  XmlWriter xml;
  xml.start_element("testsuites").attribute("name", "golden_live");
  // Attributes belong to the start tag, so the counts must be written before the next element
  // starts; the same holds for the timestamp further down.
  write_counts(xml, cases, elapsed);
  xml.start_element("testsuite").attribute("name", "golden_live");
  write_counts(xml, cases, elapsed);
  xml.attribute("timestamp", timestamp);
  // The condition has to cover each property written inside: one added there but not here would be
  // lost whenever it is the only one.
  if (facts.shuffle_seed || facts.shard || interruption || !facts.sealing.empty()) {
    xml.start_element("properties");
    if (!facts.sealing.empty()) write_property(xml, "sealing", facts.sealing);
    if (facts.shuffle_seed)
      write_property(xml, "shuffle_seed", std::to_string(*facts.shuffle_seed));
    if (facts.shard) {
      // The index counts from 0 but is shown from 1: index 0 of 4 shards reads "1/4".
      write_property(
          xml, "shard",
          std::to_string(facts.shard->index + 1) + "/" + std::to_string(facts.shard->count));
    }
    if (interruption) write_property(xml, "interrupted", interruption->name);
    xml.end_element();
  }
  for (const EndedCase& e : cases) write_testcase(xml, e, interruption, facts.fail_fast);
  xml.end_element().end_element();
  return xml.document();
}

std::optional<std::string> JUnitReporter::prepare() const {
  if (auto problem = report_file_problem(path_)) {
    return "cannot write the JUnit report: " + *problem;
  }
  return std::nullopt;
}

std::string JUnitReporter::write_error() const {
  std::lock_guard lock(mutex_);
  return write_error_;
}

void JUnitReporter::run_start(std::size_t /*selected*/, std::size_t /*filtered_out*/) {
  std::lock_guard lock(mutex_);
  // JUnit readers take the start as a date and time without a zone; this is UTC.
  timestamp_ = utc_date_time(std::chrono::system_clock::now());
}

void JUnitReporter::run_end(const RunSummary& summary) {
  std::lock_guard lock(mutex_);
  // Every selected case in the run's order: those an interrupt stopped or
  // never let start are in the report too, so its counts add up.
  std::vector<EndedCase> cases;
  cases.reserve(summary.cases.size());
  for (std::size_t i = 0; i < summary.cases.size(); ++i) {
    // The outcome is copied, while the test is only pointed to and must outlive the document's
    // making.
    cases.push_back({summary.cases[i], summary.outcomes[i]});
  }
  // The lock is held until the file is written, so a call of `write_error` meanwhile waits for the
  // result.
  const std::optional<std::string> error = write_report_file(
      path_, junit_document(cases, summary.elapsed, timestamp_, facts_, summary.interruption));
  write_error_ = error ? "cannot write the JUnit report: " + *error : std::string();
}

}  // namespace golden_live::harness
