#pragma once

#include "data_cases/case_file.h"

namespace golden_live::data_cases {

/// The body of the case `file` describes, run as a built-in case runs: a
/// sandbox home with the fixtures written into it, one run of `vesk live`
/// (`live_command`, so the run's limits and sealing apply), then the checks
/// in the order exit code, stdout, stderr, files, JSON document. The first
/// failed check fails the case, with the texts the built-in checks use.
void run_data_case(const CaseFile& file);

}  // namespace golden_live::data_cases
