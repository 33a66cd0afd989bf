#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/expected.h"

namespace golden_live {

/// `<project root>/tests/golden/live`.
std::filesystem::path golden_directory();

/// The golden directory as reports name it, relative to the project root.
inline constexpr std::string_view kGoldenDirectoryName = "tests/golden/live";

/// `<golden directory>/<name><extension>`.
std::filesystem::path golden_file(std::string_view name, std::string_view extension);

/// A `.exitcode` file as read: where it is, its bytes, and the integer it
/// holds or the failure text that says why it holds none.
struct GoldenExitCodeFile {
  std::filesystem::path path;
  std::string text;
  common::Expected<std::int32_t> value = common::Failure{"not read yet"};
};

/// Reads `<golden directory>/<name>.exitcode`. Fails the case with
/// "Failed to read <path>: <error>" only when the file cannot be read; text
/// that is not UTF-8 or not one integer comes back as the failure text
/// `golden_exit_code` would fail with.
GoldenExitCodeFile read_golden_exit_code_file(std::string_view name);

/// The integer in `<golden directory>/<name>.exitcode`, white space around
/// it allowed. Fails the case with "Failed to read <path>: <error>" when the
/// file cannot be read as UTF-8, or with the parse error's description.
std::int32_t golden_exit_code(std::string_view name);

/// The exact bytes of `<golden directory>/<name>.stdout`. Fails the case
/// with "Failed to read <path>: <error>" when the file cannot be read.
std::string golden_stdout(std::string_view name);

/// The exact bytes of `<golden directory>/<name><extension>` (`.stdout`,
/// `.stderr`), failing as `golden_stdout` does.
std::string golden_stream(std::string_view name, std::string_view extension);

}  // namespace golden_live
