// The JUnit document on its own, without a run: what each verdict becomes,
// the counts on both roots, and the run's properties.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "harness/junit_reporter.h"

namespace golden_live::harness {
namespace {

using std::chrono::milliseconds;

TestCase named(const char* name, const char* family, int line) {
  return {name, "tests/golden_live/cases/x.cc", line, {}, family};
}

CaseOutcome with_verdict(Verdict verdict) {
  CaseOutcome outcome;
  outcome.verdict = verdict;
  return outcome;
}

// One case of each verdict, interrupted by SIGTERM: a passing case is an
// empty element; a failure carries its check and first line, its whole text
// and the way back to it; the stopped case is an error and the one never
// started is skipped, both saying why; notes and warnings keep their
// streams; both roots count the same.
TEST(JUnitDocument, EachVerdictHasItsElementAndTheCountsAddUp) {
  const TestCase passed = named("golden_a", "golden", 10), failed = named("golden_b", "golden", 20),
                 stopped = named("fork_c", "fork", 30),
                 not_run = named("pick_spec_d", "pick_spec", 40);
  CaseOutcome failure{.verdict = Verdict::failed,
                      .message = "exit code mismatch\n  left (actual):   3",
                      .failed_check = "golden exit code",
                      .rerun_lines = {},
                      .notes = {"blessed nothing"},
                      .blessed_files = 0,
                      .duration = milliseconds(1500),
                      .warnings = {"sandbox /t/x was not removed: unlinkat: EPERM (/t/x/f)"},
                      .golden_files_read = {}};
  const std::vector<EndedCase> cases = {
      {&passed, with_verdict(Verdict::passed)},
      {&failed, failure},
      {&stopped, with_verdict(Verdict::stopped)},
      {&not_run, with_verdict(Verdict::not_run)},
  };
  const std::string xml = junit_document(cases, milliseconds(2000), "2026-12-16T10:00:00",
                                         JUnitRunFacts{.shuffle_seed = 7, .shard = std::nullopt},
                                         Interrupt{15, "SIGTERM"});

  const std::string counts = R"(tests="4" failures="1" errors="1" skipped="1" time="2.000")";
  EXPECT_NE(xml.find("<testsuites name=\"golden_live\" " + counts + ">\n"), std::string::npos)
      << xml;
  EXPECT_NE(xml.find("  <testsuite name=\"golden_live\" " + counts +
                     " timestamp=\"2026-12-16T10:00:00\">\n"),
            std::string::npos)
      << xml;
  EXPECT_NE(xml.find(R"(<property name="shuffle_seed" value="7"/>)"), std::string::npos);
  EXPECT_NE(xml.find(R"(<property name="interrupted" value="SIGTERM"/>)"), std::string::npos);
  EXPECT_NE(xml.find(R"(<testcase name="golden_a" classname="golden_live.golden" time="0.000" )"
                     R"(file="tests/golden_live/cases/x.cc" line="10"/>)"),
            std::string::npos)
      << xml;
  EXPECT_NE(xml.find(R"(<failure message="golden exit code check failed: exit code mismatch" )"
                     R"(type="failure">exit code mismatch)"),
            std::string::npos)
      << xml;
  EXPECT_NE(xml.find("run this case alone: golden_live --exact golden_b"), std::string::npos);
  EXPECT_NE(xml.find("<system-out>blessed nothing\n</system-out>"), std::string::npos);
  EXPECT_NE(xml.find("<system-err>warning: golden_b: sandbox /t/x was not removed: unlinkat: "
                     "EPERM (/t/x/f)\n</system-err>"),
            std::string::npos)
      << xml;
  EXPECT_NE(xml.find(R"(<error message="stopped before it ended: the run was interrupted by )"
                     R"(SIGTERM" type="stopped"/>)"),
            std::string::npos)
      << xml;
  EXPECT_NE(xml.find(R"(<skipped message="not run: the run was interrupted by SIGTERM"/>)"),
            std::string::npos)
      << xml;
  EXPECT_EQ(xml.substr(xml.size() - 29), "  </testsuite>\n</testsuites>\n");
}

}  // namespace
}  // namespace golden_live::harness
