#pragma once

#include <vector>

#include "harness/case_context.h"
#include "harness/reporter.h"
#include "harness/test_case.h"

namespace golden_live::harness {

/// Runs one case on the calling thread, as the current case of a run with
/// `settings`. Whatever the body throws fails the case with its
/// description; nothing escapes.
CaseOutcome run_case(const TestCase& test, const SuiteSettings& settings = {});

/// Runs `cases` on up to `threads` worker threads (1: one at a time, in
/// order) and returns their outcomes in the order of `cases`. Reports each
/// case as it ends.
std::vector<CaseOutcome> run_cases(const std::vector<const TestCase*>& cases, unsigned threads,
                                   const SuiteSettings& settings, Reporter& reporter);

}  // namespace golden_live::harness
