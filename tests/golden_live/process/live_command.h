#pragma once

#include <filesystem>

#include "process/command.h"

namespace golden_live {

/// `vesk live` for the sandbox home `home`: the program is `tool_binary()`,
/// HOME and USERPROFILE name `home`, QEL_HOME names `home/.qel`. Cases
/// append their words and may set a working directory.
Command live_command(const std::filesystem::path& home);

}  // namespace golden_live
