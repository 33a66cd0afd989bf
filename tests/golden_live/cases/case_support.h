#pragma once

// What every case body uses: the harness's checks and the suite's shared
// operations, in the order a case calls them.
#include <string>
#include <string_view>

#include "check/failure.h"
#include "check/file_steps.h"
#include "golden/exit_check.h"
#include "golden/golden_checks.h"
#include "golden/golden_files.h"
#include "golden/required_text.h"
#include "harness/registry.h"
#include "sandbox/live_command.h"
#include "sandbox/run_or_fail.h"
#include "sandbox/sandbox_home.h"
