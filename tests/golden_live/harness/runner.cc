#include "harness/runner.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "harness/failure.h"

namespace golden_live::harness {

CaseOutcome run_case(const TestCase& test, const SuiteSettings& settings) {
  const auto start = std::chrono::steady_clock::now();
  CaseContext context(settings, test.name);
  const CurrentCaseScope scope(context);
  CaseOutcome outcome;
  try {
    test.body();
    outcome.passed = true;
  } catch (const Failure& failure) {
    outcome.message = failure.message();
  } catch (const std::exception& e) {
    outcome.message = e.what();
  } catch (...) {
    outcome.message = "the case threw an exception that is not a std::exception";
  }
  outcome.notes = context.take_notes();
  outcome.blessed_files = context.blessed_files();
  outcome.duration = std::chrono::steady_clock::now() - start;
  return outcome;
}

std::vector<CaseOutcome> run_cases(const std::vector<const TestCase*>& cases, unsigned threads,
                                   const SuiteSettings& settings, Reporter& reporter) {
  std::vector<CaseOutcome> outcomes(cases.size());
  std::atomic<std::size_t> next{0};
  // Each worker takes the next case not yet taken; every slot of `outcomes`
  // is written by exactly one worker, and read only after all have joined.
  const auto work = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < cases.size();) {
      outcomes[i] = run_case(*cases[i], settings);
      reporter.case_end(*cases[i], outcomes[i]);
    }
  };

  const std::size_t workers =
      std::clamp<std::size_t>(threads, 1, std::max<std::size_t>(cases.size(), 1));
  if (workers == 1) {
    work();
    return outcomes;
  }
  std::vector<std::jthread> pool;
  pool.reserve(workers);
  for (std::size_t w = 0; w < workers; ++w) pool.emplace_back(work);
  pool.clear();  // joins
  return outcomes;
}

}  // namespace golden_live::harness
