#include "harness/junit_reporter.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "harness/family.h"
#include "system/paths.h"
#include "system/report_file.h"
#include "text/iso_time.h"
#include "text/xml_text.h"

namespace golden_live::harness {
namespace {

std::string seconds(std::chrono::nanoseconds d) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", std::chrono::duration<double>(d).count());
  return buf;
}

// Why the cases that did not end, ended no way of their own.
std::string why_cut_short(const std::optional<Interrupt>& interruption) {
  return interruption ? "the run was interrupted by " + interruption->name
                      : "the run was stopped: its report could not be written";
}

void append_testcase(std::string& xml, const EndedCase& ended,
                     const std::optional<Interrupt>& interruption) {
  const TestCase& test = *ended.test;
  const CaseOutcome& outcome = ended.outcome;
  xml += "    <testcase name=\"" + xml_attribute(test.name) + "\" classname=\"golden_live." +
         xml_attribute(family_of(test)) + "\" time=\"" + seconds(outcome.duration) + "\" file=\"" +
         xml_attribute(test.file) + "\" line=\"" + std::to_string(test.line) + "\"";
  if (outcome.verdict == Verdict::passed && outcome.notes.empty() && outcome.warnings.empty()) {
    xml += "/>\n";
    return;
  }
  xml += ">\n";
  switch (outcome.verdict) {
    case Verdict::failed: {
      std::string text = outcome.message + '\n';
      for (const std::string& line : outcome.rerun_lines) text += line + '\n';
      text += run_alone_line(test.name);
      xml += "      <failure message=\"" + xml_attribute(failure_summary(outcome)) +
             "\" type=\"failure\">" + xml_text(text) + "</failure>\n";
      break;
    }
    case Verdict::stopped:
      xml += "      <error message=\"" +
             xml_attribute("stopped before it ended: " + why_cut_short(interruption)) +
             "\" type=\"stopped\"/>\n";
      break;
    case Verdict::not_run:
      xml += "      <skipped message=\"" +
             xml_attribute("not run: " + why_cut_short(interruption)) + "\"/>\n";
      break;
    case Verdict::passed:
      break;
  }
  if (!outcome.notes.empty()) {
    std::string notes;
    for (const std::string& note : outcome.notes) notes += note + '\n';
    xml += "      <system-out>" + xml_text(notes) + "</system-out>\n";
  }
  // What the case left behind, as the console's stderr says it.
  if (!outcome.warnings.empty()) {
    std::string warnings;
    for (const std::string& warning : outcome.warnings) {
      warnings += "warning: " + test.name + ": " + warning + '\n';
    }
    xml += "      <system-err>" + xml_text(warnings) + "</system-err>\n";
  }
  xml += "    </testcase>\n";
}

}  // namespace

std::string junit_document(const std::vector<EndedCase>& cases, std::chrono::nanoseconds elapsed,
                           const std::string& timestamp, const JUnitRunFacts& facts,
                           const std::optional<Interrupt>& interruption) {
  const auto count = [&](Verdict verdict) {
    return std::to_string(std::count_if(cases.begin(), cases.end(), [&](const EndedCase& e) {
      return e.outcome.verdict == verdict;
    }));
  };
  const std::string counts = "tests=\"" + std::to_string(cases.size()) + "\" failures=\"" +
                             count(Verdict::failed) + "\" errors=\"" + count(Verdict::stopped) +
                             "\" skipped=\"" + count(Verdict::not_run) + "\" time=\"" +
                             seconds(elapsed) + "\"";
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  xml += "<testsuites name=\"golden_live\" " + counts + ">\n";
  xml += "  <testsuite name=\"golden_live\" " + counts + " timestamp=\"" +
         xml_attribute(timestamp) + "\">\n";
  if (facts.shuffle_seed || facts.shard || interruption) {
    xml += "    <properties>\n";
    if (facts.shuffle_seed) {
      xml += "      <property name=\"shuffle_seed\" value=\"" +
             std::to_string(*facts.shuffle_seed) + "\"/>\n";
    }
    if (facts.shard) {
      xml += "      <property name=\"shard\" value=\"" + std::to_string(facts.shard->index + 1) +
             "/" + std::to_string(facts.shard->count) + "\"/>\n";
    }
    if (interruption) {
      xml += "      <property name=\"interrupted\" value=\"" + xml_attribute(interruption->name) +
             "\"/>\n";
    }
    xml += "    </properties>\n";
  }
  for (const EndedCase& e : cases) append_testcase(xml, e, interruption);
  xml += "  </testsuite>\n</testsuites>\n";
  return xml;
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
    cases.push_back({summary.cases[i], summary.outcomes[i]});
  }
  const std::optional<std::string> error = write_report_file(
      path_, junit_document(cases, summary.elapsed, timestamp_, facts_, summary.interruption));
  write_error_ = error ? "cannot write the JUnit report: " + *error : std::string();
}

}  // namespace golden_live::harness
