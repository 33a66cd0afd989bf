#pragma once

#include <string>
#include <vector>

#include "harness/options.h"
#include "harness/test_case.h"

namespace golden_live::harness {

/// The cases a run selects, and what the run says about that.
struct Selection {
  std::vector<const TestCase*> cases;  ///< in the order of the cases given
  /// Whole lines for the error stream ("warning: ...", "error: ...").
  std::vector<std::string> messages;
  /// Nothing was selected under `--no-tests fail`: the run fails.
  bool refused = false;
};

/// Selects from `cases` those the filters and `--skip` keep (`is_selected`)
/// and, when `only` is given, whose names it holds (the record that
/// `--rerun-failed` reads), then the run's shard of them. When the filters
/// keep nothing it says so, and names each case an `--exact` filter asks
/// for that no longer exists: a CTest test of a case removed since ctest
/// listed it must not pass for a run of nothing.
Selection select_cases(const std::vector<TestCase>& cases, const Options& options,
                       const std::vector<std::string>* only = nullptr);

}  // namespace golden_live::harness
