#pragma once

#include <filesystem>
#include <string>

namespace golden_live {

/// The project directory, fixed when the program was built: it holds the
/// golden files and the default tool.
std::filesystem::path project_root();

/// `<project root>/target/debug/vesk` (`vesk.exe` on Windows), written with
/// the platform's separators.
std::filesystem::path default_tool_path();

/// The tool under test: `VESK_BINARY` when it is set and valid Unicode (an
/// empty value included), else `default_tool_path()`. Read afresh each call.
std::string tool_binary();

}  // namespace golden_live
