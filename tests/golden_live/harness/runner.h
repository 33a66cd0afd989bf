#pragma once

#include <vector>

#include "harness/reporter.h"
#include "harness/test_case.h"

namespace golden_live::harness {

/// Runs one case on the calling thread. Whatever the body throws fails the
/// case with its description; nothing escapes.
CaseOutcome run_case(const TestCase& test);

/// Runs `cases` on up to `threads` worker threads (1: one at a time, in
/// order) and returns their outcomes in the order of `cases`. Reports each
/// case as it ends.
std::vector<CaseOutcome> run_cases(const std::vector<const TestCase*>& cases, unsigned threads,
                                   Reporter& reporter);

}  // namespace golden_live::harness
