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

/// Runs `cases` on up to `threads` worker threads (1: one at a time, in
/// order) and returns their outcomes in the order of `cases`. Reports each
/// case as it starts and as it ends, and once a case that runs longer than
/// `settings.still_running_after`. Once `stop` is requested no further case
/// starts and the cases running then end as stopped; a write of the report
/// that fails requests it.
std::vector<CaseOutcome> run_cases(const std::vector<const TestCase*>& cases, unsigned threads,
                                   const SuiteSettings& settings, Reporter& reporter,
                                   RunStop& stop);

}  // namespace golden_live::harness
