#pragma once

#include <filesystem>
#include <string>

#include "process/command.h"

namespace golden_live {

/// `vesk live` for the sandbox home `home`: the program is `tool` (by
/// default `tool_binary()`), HOME and USERPROFILE name `home`, QEL_HOME names
/// `home/.qel`; the XDG base directories, TMPDIR and on Windows APPDATA,
/// LOCALAPPDATA, TEMP and TMP name folders below `home` (the temporary and
/// profile folders are created, so fails the case when they cannot be); the
/// working directory is `home`. Each stream is kept up to the run's
/// `max_output`; the current case's time limit (`--timeout`), its run's stop
/// and its run's seal apply. Cases append their words and may set another
/// working directory.
Command live_command(const std::filesystem::path& home, std::string tool);
Command live_command(const std::filesystem::path& home);

}  // namespace golden_live
