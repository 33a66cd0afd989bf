#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "harness/test_case.h"

namespace golden_live::harness {

/// The harness's entry: reads the command line (`args` without the program
/// name), selects from `cases`, runs or lists them, reports to `out` (usage
/// errors to `err`) and returns the exit status: 0 when no selected case
/// failed, 1 when one did, 2 for a bad command line.
int harness_main(const std::vector<std::string>& args, const std::vector<TestCase>& cases,
                 std::ostream& out, std::ostream& err);

/// The same on the process's own command line and standard streams.
int harness_main(int argc, char** argv, const std::vector<TestCase>& cases);

}  // namespace golden_live::harness
