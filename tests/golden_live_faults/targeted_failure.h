#pragma once

#include <optional>
#include <string>

#include "suite_run.h"

namespace golden_live_faults {

/// Checks a whole run in which `failing_case` alone should fail (empty:
/// every case passes): it ended in time, its exit status and summary agree,
/// every case has the expected verdict, and no sandbox is left in TMPDIR.
/// Returns the failing case's message, none when there is none.
std::optional<std::string> expect_only_failure(const SuiteRun& run, const ScenarioFolders& folders,
                                               const std::string& failing_case);

}  // namespace golden_live_faults
