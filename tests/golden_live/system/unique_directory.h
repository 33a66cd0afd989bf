#pragma once

#include <filesystem>
#include <string>

#include "common/expected.h"

namespace golden_live {

/// The system temporary directory as an absolute path (on POSIX its real
/// path, with no link on the way), or why it cannot be used: a message that
/// names the directory, where it came from, and the system's error.
common::Expected<std::filesystem::path> temporary_directory();

/// Creates a new directory with an unpredictable name that begins with
/// `prefix` and owner-only access inside `parent`. Returns its absolute
/// path, or the system's description of why it could not be made.
common::Expected<std::filesystem::path> create_unique_directory(
    const std::filesystem::path& parent, const std::string& prefix = "golden_live-");

}  // namespace golden_live
