#pragma once

#include <filesystem>
#include <ostream>
#include <vector>

#include "harness/options.h"
#include "harness/reporter.h"

namespace golden_live::harness {

/// After a run that selected every case, unsharded, in which each passed
/// (a failing case may have stopped before some of its golden files): the
/// golden files in `directory` that no case read are named on `out` after
/// the summary, "unreferenced golden files: <file>, <file>", each relative
/// to the project root; under --unreferenced delete they are removed (a
/// link by itself) and the line reads "deleted unreferenced golden files:".
/// Returns whether they fail the run (--unreferenced fail, or a file that
/// could not be read or removed, which `out` names too).
bool report_unreferenced(UnreferencedGolden mode, const std::filesystem::path& directory,
                         const std::vector<CaseOutcome>& outcomes, std::ostream& out);

}  // namespace golden_live::harness
