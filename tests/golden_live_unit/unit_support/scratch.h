#pragma once

#include "sandbox/temp_directory.h"

namespace golden_live::unit {

/// Path of the helper program in helpers/child.cc, fixed by the build.
inline const char* child_program() { return GOLDEN_LIVE_UNIT_CHILD; }

}  // namespace golden_live::unit
