#pragma once

#include <stop_token>
#include <vector>

#include "check/case_context.h"
#include "harness/reporter.h"
#include "harness/run_stop.h"
#include "harness/test_case.h"

namespace golden_live::harness {

/// Runs one case on the calling thread, as the current case of a run with
/// `settings` that `run_stop` stops. Whatever the body throws fails the case
/// with its description; nothing escapes.
CaseOutcome run_case(const TestCase& test, const SuiteSettings& settings = {},
                     std::stop_token run_stop = {});

/// Runs one case as `run_case` does, and again while it fails, up to
/// `retries` more times, each try in a sandbox of its own: flaky when a try
/// after the first passes, failed when every try failed, with the failures
/// of the tries before the last. The tries before the last one that may run
/// neither bless golden files nor keep their sandboxes, so --bless and
/// --keep-failed act on the last try alone; a last try that passes by
/// blessing passed. No try follows one during which the run was stopped.
CaseOutcome run_case_tries(const TestCase& test, const SuiteSettings& settings, unsigned retries,
                           std::stop_token run_stop = {});

/// How the cases of a run are run, besides what each of them sees.
struct RunPlan {
  unsigned threads = 1;    ///< worker threads; 1: one case at a time, in order
  unsigned retries = 0;    ///< further tries of a failing case (--retries)
  bool fail_fast = false;  ///< no case starts once one has failed (--fail-fast)
};

/// Runs `cases` on up to `plan.threads` worker threads and returns their
/// outcomes in the order of `cases`, each case with its tries
/// (`run_case_tries`). Reports each case as it starts and as it ends, and
/// once a case that runs longer than `settings.still_running_after`. Once
/// `stop` is requested no further case starts and the cases running then end
/// as stopped; a write of the report that fails requests it. Under
/// `plan.fail_fast` no case starts once one has failed, and those running
/// then end as they would; the cases never started are not run.
std::vector<CaseOutcome> run_cases(const std::vector<const TestCase*>& cases, const RunPlan& plan,
                                   const SuiteSettings& settings, Reporter& reporter,
                                   RunStop& stop);

}  // namespace golden_live::harness
