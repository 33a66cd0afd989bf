// The paths a build fixes, on their own, compiled with the definitions that
// name them: a second build of the suite over another directory (the tests of
// --bless use one) compiles this file again and nothing else.
#include <optional>

#include "system/paths.h"
#include "system/tool_location.h"

#ifndef GOLDEN_LIVE_PROJECT_ROOT
#error "GOLDEN_LIVE_PROJECT_ROOT must name the project directory"
#endif
#ifndef GOLDEN_LIVE_BUILT_STATE_DIR
#error "GOLDEN_LIVE_BUILT_STATE_DIR must name the build's state folder"
#endif

namespace golden_live {

std::filesystem::path built_project_root() { return path_from_utf8(GOLDEN_LIVE_PROJECT_ROOT); }

std::filesystem::path built_state_folder() { return path_from_utf8(GOLDEN_LIVE_BUILT_STATE_DIR); }

std::optional<std::filesystem::path> configured_tool_path() {
#ifdef GOLDEN_LIVE_DEFAULT_TOOL
  return path_from_utf8(GOLDEN_LIVE_DEFAULT_TOOL).make_preferred();
#else
  return std::nullopt;
#endif
}

std::optional<std::filesystem::path> standin_path() {
#ifdef GOLDEN_LIVE_STANDIN_PATH
  return path_from_utf8(GOLDEN_LIVE_STANDIN_PATH).make_preferred();
#else
  return std::nullopt;
#endif
}

}  // namespace golden_live
