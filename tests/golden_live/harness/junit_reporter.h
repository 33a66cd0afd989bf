#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "harness/reporter.h"
#include "harness/shard.h"

namespace golden_live::harness {

/// What a JUnit report says about its run besides the cases.
struct JUnitRunFacts {
  std::optional<std::uint64_t> shuffle_seed;  ///< a property, when shuffled
  std::optional<Shard> shard;                 ///< a property "K/N", when sharded
  /// The property `sealing`: "on", "off" (asked) or "not available:
  /// <reason>"; empty: not said.
  std::string sealing = {};
  /// The run starts no case after the first failure (--fail-fast): the
  /// cases not run were left out for that.
  bool fail_fast = false;
};

/// One case that ended, as the report shows it.
struct EndedCase {
  const TestCase* test = nullptr;
  CaseOutcome outcome;
};

/// The JUnit XML document: a `testsuites` root holding one `testsuite`
/// named golden_live, both with the run's counts, and a `testcase` per case
/// of `cases`, in that order, with class name `golden_live.<family>`, its
/// time, source file and line; a failed one holds a `failure` whose
/// `message` is the failure's first line and whose text is the whole
/// failure, a stopped one an `error` and one never started a `skipped`, each
/// saying why. As Maven Surefire writes reruns, a flaky case passes holding
/// a `flakyFailure` for each try that failed, and a case that failed every
/// try holds a `rerunFailure` for each try before the last, whose failure
/// is the `failure`; each names its check in `message` and holds the whole
/// failure in a `stackTrace`. Notes go to `system-out`, warnings about what the case left
/// behind to `system-err`, as the console has them. It is written through an
/// `XmlWriter`, which escapes every text, so the document is well-formed
/// whatever the cases' messages hold. `timestamp` is the run's start; an interrupted run
/// says what interrupted it in the property `interrupted`.
std::string junit_document(const std::vector<EndedCase>& cases, std::chrono::nanoseconds elapsed,
                           const std::string& timestamp, const JUnitRunFacts& facts,
                           const std::optional<Interrupt>& interruption = std::nullopt);

/// When the run ends (an interrupted run included), writes the document of
/// every selected case to its file, atomically: a reader never sees half a
/// report.
class JUnitReporter final : public Reporter {
 public:
  JUnitReporter(std::filesystem::path path, JUnitRunFacts facts)
      : path_(std::move(path)), facts_(facts) {}

  /// Before anything runs: makes the report's folder and checks what can be
  /// checked (`report_file_problem`); the error otherwise.
  std::optional<std::string> prepare() const;

  void run_start(std::size_t selected, std::size_t filtered_out) override;
  void case_still_running(const TestCase&, std::chrono::milliseconds) override {}
  void case_end(const TestCase&, const CaseOutcome&) override {}
  void run_end(const RunSummary& summary) override;
  /// Why the report could not be written at the end; empty when it was (and
  /// before the end).
  std::string write_error() const override;

 private:
  const std::filesystem::path path_;
  const JUnitRunFacts facts_;
  mutable std::mutex mutex_;
  std::string timestamp_;
  std::string write_error_;
};

}  // namespace golden_live::harness
