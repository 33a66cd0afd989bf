#pragma once

#include <filesystem>

#include "fake_vesk/invocation.h"

namespace fake_vesk {

/// Writes what this invocation saw into `<directory>/<kind>.record`
/// (format: common/record_format.h): arguments, working directory, the home
/// variables, whether standard input was at its end at once, its own and its
/// parent's process ids, the clock, and the bytes of every file the suite
/// writes for the tool. Reads standard input, so it must run before
/// any fault does.
void record_invocation(const Invocation& invocation, const std::filesystem::path& directory);

}  // namespace fake_vesk
