#pragma once

#include <chrono>
#include <cstddef>
#include <iosfwd>
#include <mutex>
#include <string>
#include <vector>

#include "harness/test_case.h"

namespace golden_live::harness {

/// How one case ended.
struct CaseOutcome {
  bool passed = false;
  std::string message;             ///< the failure's message; empty when passed
  std::vector<std::string> notes;  ///< lines the case added to its report
  std::size_t blessed_files = 0;   ///< golden files the case rewrote (--bless)
  std::chrono::nanoseconds duration{};
};

/// The whole run, in registry order.
struct RunSummary {
  const std::vector<const TestCase*>& cases;
  const std::vector<CaseOutcome>& outcomes;
  std::size_t filtered_out = 0;
  std::chrono::nanoseconds elapsed{};
  bool bless = false;  ///< the run rewrote failing golden files (--bless)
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
/// whole message, then "result: P passed, F failed" on a line of its own,
/// followed under --bless by "; N golden files blessed".
class ConsoleReporter final : public Reporter {
 public:
  explicit ConsoleReporter(std::ostream& out) : out_(out) {}
  void run_start(std::size_t selected, std::size_t filtered_out) override;
  void case_end(const TestCase& test, const CaseOutcome& outcome) override;
  void run_end(const RunSummary& summary) override;

 private:
  std::ostream& out_;
  std::mutex mutex_;
};

}  // namespace golden_live::harness
