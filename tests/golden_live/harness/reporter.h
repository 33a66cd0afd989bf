#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "harness/test_case.h"

namespace golden_live::harness {

/// How one case ended.
struct CaseOutcome {
  bool passed = false;
  std::string message;             ///< the failure's message; empty when passed
  std::vector<std::string> notes;  ///< lines the case added to its report
  std::chrono::nanoseconds duration{};
};

/// The whole run, in registry order.
struct RunSummary {
  const std::vector<const TestCase*>& cases;
  const std::vector<CaseOutcome>& outcomes;
  std::size_t filtered_out = 0;
  std::chrono::nanoseconds elapsed{};
};

/// Receives the run's events in the order they fire. `case_end` is called
/// from worker threads; implementations serialise their own output.
class Reporter {
 public:
  virtual ~Reporter() = default;
  virtual void run_start(std::size_t selected, std::size_t filtered_out) = 0;
  virtual void case_end(const TestCase& test, const CaseOutcome& outcome) = 0;
  virtual void run_end(const RunSummary& summary) = 0;
};

/// The console report: a line per case as it finishes, followed by the
/// case's notes, one a line; then each failure's
/// whole message, then "result: P passed, F failed" on a line of its own.
/// A shuffled run says its seed under the "running N tests" line. With
/// `colour`, "ok", "FAILED" and the summary's counts are in ANSI colour.
class ConsoleReporter final : public Reporter {
 public:
  explicit ConsoleReporter(std::ostream& out, bool colour = false,
                           std::optional<std::uint64_t> shuffle_seed = std::nullopt)
      : out_(out), colour_(colour), shuffle_seed_(shuffle_seed) {}
  void run_start(std::size_t selected, std::size_t filtered_out) override;
  void case_end(const TestCase& test, const CaseOutcome& outcome) override;
  void run_end(const RunSummary& summary) override;

 private:
  /// `text` in `colour` when the report is coloured, else as it is.
  std::string coloured(std::string_view colour, std::string_view text) const;

  std::ostream& out_;
  const bool colour_;
  const std::optional<std::uint64_t> shuffle_seed_;
  std::mutex mutex_;
};

/// Hands each event to several reporters, in the order they were added.
class ReporterList final : public Reporter {
 public:
  void add(Reporter& reporter) { reporters_.push_back(&reporter); }
  void run_start(std::size_t selected, std::size_t filtered_out) override;
  void case_end(const TestCase& test, const CaseOutcome& outcome) override;
  void run_end(const RunSummary& summary) override;

 private:
  std::vector<Reporter*> reporters_;
};

}  // namespace golden_live::harness
