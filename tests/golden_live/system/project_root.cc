// The project directory on its own, compiled with the one definition that
// names it: a second build of the suite over another directory (the tests of
// --bless use one) compiles this file again and nothing else.
#include "system/paths.h"
#include "system/tool_location.h"

#ifndef GOLDEN_LIVE_PROJECT_ROOT
#error "GOLDEN_LIVE_PROJECT_ROOT must name the project directory"
#endif

namespace golden_live {

std::filesystem::path project_root() { return path_from_utf8(GOLDEN_LIVE_PROJECT_ROOT); }

}  // namespace golden_live
