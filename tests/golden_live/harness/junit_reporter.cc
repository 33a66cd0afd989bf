#include "harness/junit_reporter.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "fixtures/iso_time.h"
#include "harness/family.h"
#include "system/paths.h"
#include "system/replace_file.h"
#include "text/xml_text.h"

namespace golden_live::harness {
namespace {

std::string seconds(std::chrono::nanoseconds d) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", std::chrono::duration<double>(d).count());
  return buf;
}

void append_testcase(std::string& xml, const EndedCase& ended) {
  const TestCase& test = *ended.test;
  const CaseOutcome& outcome = ended.outcome;
  xml += "  <testcase name=\"" + xml_attribute(test.name) + "\" classname=\"golden_live." +
         xml_attribute(case_family(test.name)) + "\" time=\"" + seconds(outcome.duration) +
         "\" file=\"" + xml_attribute(test.file) + "\" line=\"" + std::to_string(test.line) + "\"";
  const bool failed = outcome.verdict == Verdict::failed;
  if (!failed && outcome.notes.empty()) {
    xml += "/>\n";
    return;
  }
  xml += ">\n";
  if (failed) {
    std::string text = outcome.message + '\n';
    for (const std::string& line : outcome.rerun_lines) text += line + '\n';
    text += run_alone_line(test.name);
    xml += "    <failure message=\"" + xml_attribute(failure_summary(outcome)) +
           "\" type=\"failure\">" + xml_text(text) + "</failure>\n";
  }
  if (!outcome.notes.empty()) {
    std::string notes;
    for (const std::string& note : outcome.notes) notes += note + '\n';
    xml += "    <system-out>" + xml_text(notes) + "</system-out>\n";
  }
  xml += "  </testcase>\n";
}

}  // namespace

std::string junit_document(const std::vector<EndedCase>& ended, std::chrono::nanoseconds elapsed,
                           const std::string& timestamp, const JUnitRunFacts& facts,
                           const std::optional<Interrupt>& interruption) {
  const auto failures = std::count_if(ended.begin(), ended.end(), [](const EndedCase& e) {
    return e.outcome.verdict == Verdict::failed;
  });
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  xml += "<testsuite name=\"golden_live\" tests=\"" + std::to_string(ended.size()) +
         "\" failures=\"" + std::to_string(failures) + "\" errors=\"0\" skipped=\"0\" time=\"" +
         seconds(elapsed) + "\" timestamp=\"" + xml_attribute(timestamp) + "\">\n";
  if (facts.shuffle_seed || facts.shard || interruption) {
    xml += "  <properties>\n";
    if (facts.shuffle_seed) {
      xml += "    <property name=\"shuffle_seed\" value=\"" + std::to_string(*facts.shuffle_seed) +
             "\"/>\n";
    }
    if (facts.shard) {
      xml += "    <property name=\"shard\" value=\"" + std::to_string(facts.shard->index + 1) +
             "/" + std::to_string(facts.shard->count) + "\"/>\n";
    }
    if (interruption) {
      xml += "    <property name=\"interrupted\" value=\"" + xml_attribute(interruption->name) +
             "\"/>\n";
    }
    xml += "  </properties>\n";
  }
  for (const EndedCase& e : ended) append_testcase(xml, e);
  xml += "</testsuite>\n";
  return xml;
}

std::optional<std::string> JUnitReporter::prepare() const {
  const std::filesystem::path folder = path_.parent_path();
  if (folder.empty()) return std::nullopt;
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return "cannot create directory " + path_to_utf8(folder) + ": " + error.message();
  return std::nullopt;
}

std::string JUnitReporter::write_error() const {
  std::lock_guard lock(mutex_);
  return write_error_;
}

void JUnitReporter::run_start(std::size_t /*selected*/, std::size_t /*filtered_out*/) {
  std::lock_guard lock(mutex_);
  // JUnit readers take the start as a date and time without a zone; this is UTC.
  timestamp_ = iso_time_ago(std::chrono::system_clock::now(), std::chrono::seconds(0));
  if (!timestamp_.empty() && timestamp_.back() == 'Z') timestamp_.pop_back();
}

void JUnitReporter::case_end(const TestCase& test, const CaseOutcome& outcome) {
  if (outcome.verdict != Verdict::passed && outcome.verdict != Verdict::failed) return;
  std::lock_guard lock(mutex_);
  ended_.push_back({&test, outcome});
}

void JUnitReporter::run_end(const RunSummary& summary) {
  std::lock_guard lock(mutex_);
  // The run's order, whatever order the cases ended in; a case the summary
  // does not hold (none should) keeps its place at the end.
  std::vector<EndedCase> ordered = ended_;
  const auto position = [&](const EndedCase& e) {
    return std::find(summary.cases.begin(), summary.cases.end(), e.test) - summary.cases.begin();
  };
  std::stable_sort(ordered.begin(), ordered.end(), [&](const EndedCase& a, const EndedCase& b) {
    return position(a) < position(b);
  });
  const std::optional<ReplaceError> error = write_file_atomically(
      path_, junit_document(ordered, summary.elapsed, timestamp_, facts_, summary.interruption));
  write_error_ = error ? "cannot write the JUnit report: " + error->description : std::string();
}

}  // namespace golden_live::harness
