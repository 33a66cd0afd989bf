/*
 * Turns the events of a run into JSON objects, one a line. An event is built as an ordered object,
 * made into text by `line_of` and passed to `write_line`, which under the mutex writes it, flushes
 * it and keeps the error. `case_end` and `run_end` share one builder, so a case that never started
 * has the same members as one that ended. `finish` must come after `run_end`, because its line
 * closes the stream. `json_case_list` uses the same helpers but returns its text instead of
 * writing it.
 */
#include "harness/json_reporter.h"

#include <nlohmann/json.hpp>
#include <ostream>

#include "harness/report_stream.h"

namespace golden_live::harness {
namespace {

using Json = nlohmann::ordered_json;

const char* verdict_name(Verdict verdict) {
  switch (verdict) {
    case Verdict::passed:
      return "passed";
    case Verdict::failed:
      return "failed";
    case Verdict::flaky:
      return "flaky";
    case Verdict::stopped:
      return "stopped";
    case Verdict::not_run:
      break;
  }
  return "not_run";
}

double seconds(std::chrono::nanoseconds d) { return std::chrono::duration<double>(d).count(); }

// A text, or null when empty.
Json text_or_null(const std::string& text) { return text.empty() ? Json() : Json(text); }

// One line: the report's texts are valid UTF-8 already; should one not be,
// it is shown with U+FFFD rather than breaking the stream.
std::string line_of(const Json& object) {
  // The indent of -1 puts the object on one line, and JSON escapes a newline inside a text, so the
  // only raw newline is the one added here.
  return object.dump(-1, ' ', false, Json::error_handler_t::replace) + '\n';
}

Json case_source(const TestCase& test) {
  return {{"name", test.name}, {"family", test.family}, {"file", test.file}, {"line", test.line}};
}

Json case_end_event(const TestCase& test, const CaseOutcome& outcome) {
  // The failure a reader acts on: the last try's, or a flaky case's first.
  const bool flaky = outcome.verdict == Verdict::flaky && !outcome.earlier_failures.empty();
  const std::string& message = flaky ? outcome.earlier_failures.front().message : outcome.message;
  const std::string& check =
      flaky ? outcome.earlier_failures.front().failed_check : outcome.failed_check;
  Json event = {{"event", "case_end"}};
  event.update(case_source(test));
  event["verdict"] = verdict_name(outcome.verdict);
  event["duration"] = seconds(outcome.duration);
  event["message"] = text_or_null(message);
  event["check"] = text_or_null(check);
  event["sandbox_kept"] = text_or_null(outcome.kept_sandbox);
  // The first try is no retry: a case that took 3 tries reports 2.
  event["retries"] = outcome.tries - 1;
  Json failures = Json::array();
  for (const FailedTry& failure : outcome.earlier_failures) {
    failures.push_back(
        {{"message", failure.message}, {"check", text_or_null(failure.failed_check)}});
  }
  event["earlier_failures"] = std::move(failures);
  return event;
}

}  // namespace

void JsonReporter::write_line(const std::string& line) {
  std::lock_guard lock(mutex_);
  // After one failed write nothing more goes out, so the first error is the one kept.
  if (!write_error_.empty()) return;
  out_ << line;
  write_error_ = flush_report(out_);
}

std::string JsonReporter::write_error() const {
  std::lock_guard lock(mutex_);
  return write_error_;
}

void JsonReporter::run_start(std::size_t selected, std::size_t filtered_out) {
  write_line(line_of({{"event", "run_start"},
                      {"tool", facts_.tool},
                      {"project_root", facts_.project_root},
                      {"sealing", text_or_null(facts_.sealing)},
                      {"selected", selected},
                      {"filtered_out", filtered_out},
                      {"seed", facts_.shuffle_seed ? Json(*facts_.shuffle_seed) : Json()}}));
}

void JsonReporter::case_start(const TestCase& test) {
  write_line(line_of({{"event", "case_start"}, {"name", test.name}}));
}

void JsonReporter::case_end(const TestCase& test, const CaseOutcome& outcome) {
  write_line(line_of(case_end_event(test, outcome)));
}

void JsonReporter::run_end(const RunSummary& summary) {
  for (std::size_t i = 0; i < summary.cases.size(); ++i) {
    // Cases that ran had their line from `case_end` already. Cases and outcomes are matched by
    // index, so both vectors must be in the same order.
    if (summary.outcomes[i].verdict == Verdict::not_run) {
      write_line(line_of(case_end_event(*summary.cases[i], summary.outcomes[i])));
    }
  }
}

void JsonReporter::finish(const RunSummary& summary, int exit_status) {
  // Each verdict starts at 0, so its member is there even when no case had it. The keys must match
  // the names from `verdict_name`: one missing here would be added as null below, and reading null
  // as a number throws.
  Json counts = {{"passed", 0}, {"failed", 0}, {"flaky", 0}, {"stopped", 0}, {"not_run", 0}};
  for (const CaseOutcome& outcome : summary.outcomes) {
    Json& count = counts[verdict_name(outcome.verdict)];
    count = count.get<std::size_t>() + 1;
  }
  Json event = {{"event", "run_end"}};
  event.update(counts);
  event["filtered_out"] = summary.filtered_out;
  event["duration"] = seconds(summary.elapsed);
  event["interrupted"] = summary.interruption ? Json(summary.interruption->name) : Json();
  event["exit_status"] = exit_status;
  write_line(line_of(event));
}

std::string json_case_list(const std::vector<const TestCase*>& cases) {
  std::string lines;
  for (const TestCase* test : cases) {
    Json entry = case_source(*test);
    entry["kind"] = test->kind == CaseKind::case_file ? "case_file" : "built_in";
    lines += line_of(entry);
  }
  return lines;
}

}  // namespace golden_live::harness
