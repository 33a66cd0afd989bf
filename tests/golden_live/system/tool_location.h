#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace golden_live {

/// The project directory, fixed when the program was built: it holds the
/// golden files and the default tool.
std::filesystem::path project_root();

/// `<project root>/target/debug/vesk` (`vesk.exe` on Windows), written with
/// the platform's separators.
std::filesystem::path default_tool_path();

/// Which executable is under test, and why.
struct ToolChoice {
  enum class Source {
    variable,            ///< VESK_BINARY, used as it stands
    default_unset,       ///< VESK_BINARY is not set
    default_not_unicode  ///< VESK_BINARY is set but not valid Unicode
  };
  std::string path;  ///< UTF-8, exactly as runs of the tool use it
  Source source = Source::default_unset;
  /// The path names the stand-in that the default build puts at
  /// `default_tool_path()`.
  bool is_standin = false;
};

/// The tool under test: `VESK_BINARY` when it is set and valid Unicode (an
/// empty value included), else `default_tool_path()`. Read afresh each call.
ToolChoice choose_tool();

/// `choose_tool().path`.
std::string tool_binary();

/// The report's line about the tool: its path, where the choice came from,
/// and whether it is the bundled stand-in.
std::string tool_report_line(const ToolChoice& tool);

/// The warning a run prints about the choice, if any: a VESK_BINARY that is
/// not valid Unicode is ignored, which would otherwise go unnoticed.
std::optional<std::string> tool_warning(const ToolChoice& tool);

}  // namespace golden_live
