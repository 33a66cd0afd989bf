#pragma once

// What every case body uses: the harness's checks and the suite's shared
// operations, in the order a case calls them.
#include <string>
#include <string_view>

#include "golden/golden_checks.h"
#include "golden/golden_files.h"
#include "golden/required_text.h"
#include "harness/failure.h"
#include "harness/registry.h"
#include "process/exit_check.h"
#include "process/live_command.h"
#include "sandbox/sandbox_home.h"
#include "system/file_system.h"

namespace golden_live {

using harness::check;
using harness::check_eq;
using harness::fail;

}  // namespace golden_live
