#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace golden_live {

/// `<project root>/tests/golden/live`.
std::filesystem::path golden_directory();

/// The integer in `<golden directory>/<name>.exitcode`, white space around
/// it allowed. Fails the case with "Failed to read <path>: <error>" when the
/// file cannot be read as UTF-8, or with the parse error's description.
std::int32_t golden_exit_code(std::string_view name);

/// The exact bytes of `<golden directory>/<name>.stdout`. Fails the case
/// with "Failed to read <path>: <error>" when the file cannot be read.
std::string golden_stdout(std::string_view name);

}  // namespace golden_live
