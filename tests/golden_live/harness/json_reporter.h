#pragma once

#include <cstdint>
#include <iosfwd>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "harness/reporter.h"

namespace golden_live::harness {

/// What the stream says of its run at the start, besides the counts.
struct JsonRunFacts {
  std::string tool;          ///< the tool under test, as its runs use it
  std::string project_root;  ///< the project root in use
  std::string sealing;       ///< as the JUnit property: "on", "off", "not available: ..."
  std::optional<std::uint64_t> shuffle_seed;  ///< none: not shuffled
};

/// The run as a stream for machines (--format json): one JSON object a line,
/// each with an "event" member, written and flushed as the event happens:
/// "run_start", "case_start" and "case_end" for each case that runs, a
/// "case_end" for each case never started, then "run_end" with the counts
/// and the exit status (`finish`). Every text is valid UTF-8. Events come
/// from several threads; each line is written whole.
class JsonReporter final : public Reporter {
 public:
  JsonReporter(std::ostream& out, JsonRunFacts facts) : out_(out), facts_(std::move(facts)) {}

  void run_start(std::size_t selected, std::size_t filtered_out) override;
  void case_start(const TestCase& test) override;
  void case_still_running(const TestCase&, std::chrono::milliseconds) override {}
  void case_end(const TestCase& test, const CaseOutcome& outcome) override;
  /// The cases never started, each as a "case_end"; "run_end" waits for
  /// `finish`, which knows the exit status.
  void run_end(const RunSummary& summary) override;
  /// The "run_end" line: the counts of `summary` and `exit_status`.
  void finish(const RunSummary& summary, int exit_status);
  std::string write_error() const override;

 private:
  void write_line(const std::string& line);

  std::ostream& out_;
  const JsonRunFacts facts_;
  mutable std::mutex mutex_;
  std::string write_error_;
};

/// The lines of `--list --format json`: one JSON object a line for each of
/// `cases`, with its name, family, source file and line, and kind
/// ("built_in", or "case_file" for a case read from a case file).
std::string json_case_list(const std::vector<const TestCase*>& cases);

}  // namespace golden_live::harness
