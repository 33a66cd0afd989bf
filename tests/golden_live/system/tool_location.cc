#include "system/tool_location.h"

#include <system_error>

#include "system/environment.h"
#include "system/paths.h"

namespace golden_live {

std::filesystem::path default_tool_path() {
#ifdef _WIN32
  constexpr const char* kExecutable = "vesk.exe";
#else
  constexpr const char* kExecutable = "vesk";
#endif
  return (project_root() / "target" / "debug" / kExecutable).make_preferred();
}

ToolChoice choose_tool() {
  EnvironmentValue binary = read_environment_variable("VESK_BINARY");
  if (binary.state == EnvironmentValue::State::set) {
    std::error_code ignored;
    const bool standin =
        !binary.value.empty() &&
        std::filesystem::equivalent(path_from_utf8(binary.value), default_tool_path(), ignored);
    return {std::move(binary.value), ToolChoice::Source::variable, standin};
  }
  return {path_to_utf8(default_tool_path()),
          binary.state == EnvironmentValue::State::unset ? ToolChoice::Source::default_unset
                                                         : ToolChoice::Source::default_not_unicode,
          true};
}

// Without the stand-in check: each run of the tool asks for its path, and
// that check costs two file-system lookups.
std::string tool_binary() {
  EnvironmentValue binary = read_environment_variable("VESK_BINARY");
  if (binary.state == EnvironmentValue::State::set) return std::move(binary.value);
  return path_to_utf8(default_tool_path());
}

std::string tool_report_line(const ToolChoice& tool) {
  std::string line = "tool under test: " + tool.path;
  if (tool.source == ToolChoice::Source::variable) {
    line += tool.is_standin ? " (from VESK_BINARY; the bundled stand-in)" : " (from VESK_BINARY)";
  } else {
    line += " (the bundled stand-in; set VESK_BINARY to test another vesk)";
  }
  return line;
}

std::optional<std::string> tool_warning(const ToolChoice& tool) {
  if (tool.source != ToolChoice::Source::default_not_unicode) return std::nullopt;
  return "VESK_BINARY is not valid Unicode and is ignored; testing the default " + tool.path +
         " instead";
}

}  // namespace golden_live
