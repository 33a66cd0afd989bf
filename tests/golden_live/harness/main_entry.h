#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "harness/ci_environment.h"
#include "harness/test_case.h"

namespace golden_live::harness {

/// What the harness reads from where it runs, besides its command line.
struct Surroundings {
  /// The environment; by default an empty one.
  EnvironmentLookup variable = [](const char*) -> std::optional<std::string> {
    return std::nullopt;
  };
  /// Whether `out` is a terminal that shows colour.
  bool out_shows_colour = false;
};

/// The harness's entry: reads the command line (`args` without the program
/// name) and the CI variables of `surroundings`, selects from `cases`, runs
/// or lists them, reports to `out` (usage errors to `err`) and returns the
/// exit status: 0 when no selected case failed, 1 when one did (or the
/// JUnit report could not be written), 2 for a bad command line or CI
/// variable.
int harness_main(const std::vector<std::string>& args, const std::vector<TestCase>& cases,
                 std::ostream& out, std::ostream& err, const Surroundings& surroundings = {});

/// The same on the process's own command line, environment and standard
/// streams.
int harness_main(int argc, char** argv, const std::vector<TestCase>& cases);

}  // namespace golden_live::harness
