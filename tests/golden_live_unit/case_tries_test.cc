#include <gtest/gtest.h>

#include <stop_token>
#include <vector>

#include "check/case_context.h"
#include "check/failure.h"
#include "harness/runner.h"

namespace golden_live::harness {
namespace {

// What one try of a case saw of its run's settings.
struct SeenTry {
  bool bless = false;
  bool keep_failed = false;
};

// A case that fails its first `failing` tries, recording what each try saw.
TestCase failing_first(int failing, std::vector<SeenTry>& seen) {
  return {"a_case", "unit.cc", 1, [failing, &seen] {
            const SuiteSettings& settings = current_case().settings();
            seen.push_back({settings.bless, settings.keep_failed});
            if (static_cast<int>(seen.size()) <= failing) check_eq(1, 2, "try failed");
          }};
}

// The tries before the last one that may run neither bless nor keep their
// sandbox; the last sees the run's settings. Each try is counted.
TEST(CaseTries, OnlyTheLastTryBlessesAndKeeps) {
  SuiteSettings settings;
  settings.bless = true;
  settings.keep_failed = true;
  std::vector<SeenTry> seen;
  const CaseOutcome outcome = run_case_tries(failing_first(2, seen), settings, 2);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_FALSE(seen[0].bless || seen[0].keep_failed || seen[1].bless || seen[1].keep_failed);
  EXPECT_TRUE(seen[2].bless && seen[2].keep_failed);
  EXPECT_EQ(outcome.verdict, Verdict::flaky);
  EXPECT_EQ(outcome.tries, 3u);
  EXPECT_EQ(outcome.allowed_tries, 3u);
  ASSERT_EQ(outcome.earlier_failures.size(), 2u);
  EXPECT_EQ(
      outcome.earlier_failures[0].message.rfind("assertion `left == right` failed: try failed", 0),
      0u);
}

// The verdict of each number of failing tries against the tries allowed.
TEST(CaseTries, VerdictByTriesFailed) {
  struct Row {
    int failing;
    unsigned retries;
    Verdict verdict;
    unsigned tries;
  };
  const Row rows[] = {
      {0, 2, Verdict::passed, 1},  // passed at once: no further try
      {1, 0, Verdict::failed, 1},  // no retries: the first failure stands
      {1, 2, Verdict::flaky, 2},
      {3, 2, Verdict::failed, 3},  // failed every try it had
  };
  for (const Row& row : rows) {
    std::vector<SeenTry> seen;
    const CaseOutcome outcome = run_case_tries(failing_first(row.failing, seen), {}, row.retries);
    EXPECT_EQ(outcome.verdict, row.verdict) << row.failing << " of " << row.retries;
    EXPECT_EQ(outcome.tries, row.tries) << row.failing << " of " << row.retries;
    EXPECT_EQ(seen.size(), row.tries);
    EXPECT_EQ(outcome.earlier_failures.size(), row.tries - 1);
  }
}

// A try during which the run was stopped is the last, whatever is left.
TEST(CaseTries, NoTryAfterTheRunStopped) {
  std::stop_source stop;
  stop.request_stop();
  std::vector<SeenTry> seen;
  const CaseOutcome outcome = run_case_tries(failing_first(5, seen), {}, 5, stop.get_token());
  EXPECT_EQ(seen.size(), 1u);
  EXPECT_EQ(outcome.verdict, Verdict::failed);
}

}  // namespace
}  // namespace golden_live::harness
