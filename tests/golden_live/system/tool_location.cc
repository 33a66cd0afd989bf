/*
 * Settles which executable and which project directory a run uses, and words the lines that tell
 * the user about them. VESK_BINARY decides the tool when it is set and readable; otherwise the
 * --default-tool setting, the build's configured tool and the project root's target/debug folder
 * are tried in that order. choose_tool gathers the path, its source and the results of two file
 * checks into a ToolChoice, which tool_report_line and tool_error turn into text without
 * consulting the file system again.
 */
#include "system/tool_location.h"

#include <system_error>

#include "system/environment.h"
#include "system/paths.h"

namespace golden_live {

namespace {

DefaultToolSource default_tool_source(const ProjectSettings& settings) {
  if (!settings.default_tool.empty()) return DefaultToolSource::option;
  return configured_tool_path() ? DefaultToolSource::build : DefaultToolSource::project;
}

bool names_standin(const std::string& path) {
  const std::optional<std::filesystem::path> standin = standin_path();
  std::error_code ignored;
  return standin && !path.empty() &&
         std::filesystem::equivalent(path_from_utf8(path), *standin, ignored);
}

// A path whose lookup fails counts as missing too, since this overload of exists returns false on
// an error instead of throwing.
bool is_missing(const std::string& path) {
  std::error_code error;
  return path.empty() || !std::filesystem::exists(path_from_utf8(path), error);
}

}  // namespace

std::filesystem::path project_root(const ProjectSettings& settings) {
  return settings.project_root.empty() ? built_project_root() : settings.project_root;
}

std::filesystem::path default_tool_path(const ProjectSettings& settings) {
  switch (default_tool_source(settings)) {
    case DefaultToolSource::option:
      return path_from_utf8(settings.default_tool).make_preferred();
    case DefaultToolSource::build:
      // The optional holds a value here: default_tool_source answers build only after finding one.
      return *configured_tool_path();
    case DefaultToolSource::project:
      break;
  }
#ifdef _WIN32
  constexpr const char* kExecutable = "vesk.exe";
#else
  constexpr const char* kExecutable = "vesk";
#endif
  return (project_root(settings) / "target" / "debug" / kExecutable).make_preferred();
}

ToolChoice choose_tool(const ProjectSettings& settings) {
  EnvironmentValue binary = read_environment_variable("VESK_BINARY");
  ToolChoice choice;
  if (binary.state == EnvironmentValue::State::set) {
    choice.path = std::move(binary.value);
    choice.source = ToolChoice::Source::variable;
  } else {
    choice.path = path_to_utf8(default_tool_path(settings));
    choice.source = binary.state == EnvironmentValue::State::unset
                        ? ToolChoice::Source::default_unset
                        : ToolChoice::Source::default_not_unicode;
    // Set only for a default; tool_report_line does not read it when the variable supplied the
    // path.
    choice.default_source = default_tool_source(settings);
  }
  choice.missing = is_missing(choice.path);
  // A missing path is not compared, as equivalent needs an existing file.
  choice.is_standin = !choice.missing && names_standin(choice.path);
  return choice;
}

// Without the checks of the file: each run of the tool asks for its path,
// and those cost file-system lookups.
std::string tool_binary(const ProjectSettings& settings) {
  // A value that is not valid Unicode falls through to the default path as well; only tool_error
  // turns that state into an error.
  EnvironmentValue binary = read_environment_variable("VESK_BINARY");
  if (binary.state == EnvironmentValue::State::set) return std::move(binary.value);
  return path_to_utf8(default_tool_path(settings));
}

std::string tool_report_line(const ToolChoice& tool) {
  std::string why;
  if (tool.source == ToolChoice::Source::variable) {
    why = tool.is_standin ? "from VESK_BINARY; the bundled stand-in" : "from VESK_BINARY";
  } else if (tool.is_standin) {
    why = "the bundled stand-in";
  } else if (tool.default_source == DefaultToolSource::option) {
    why = "from --default-tool";
  } else if (tool.default_source == DefaultToolSource::build) {
    why = "the build's default tool";
  } else {
    why = "the default under the project root";
  }
  // Every case would fail to start it: said once, up front.
  if (tool.missing) why += "; no file exists there";
  if (tool.source != ToolChoice::Source::variable) why += "; set VESK_BINARY to test another vesk";
  return "tool under test: " + tool.path + " (" + why + ")";
}

std::optional<std::string> missing_project_root(const ProjectSettings& settings) {
  // Only the built-in root is checked here; one named in the settings passes even when it does not
  // exist.
  if (!settings.project_root.empty()) return std::nullopt;
  const std::filesystem::path root = built_project_root();
  std::error_code error;
  if (std::filesystem::is_directory(root, error)) return std::nullopt;
  return "the project root built into golden_live does not exist: " + path_to_utf8(root) +
         "; name the project to test with --project-root DIR or GOLDEN_LIVE_PROJECT_ROOT=DIR";
}

std::string project_root_report_line(const ProjectSettings& settings) {
  std::string line = "project root: " + path_to_utf8(project_root(settings));
  line += settings.project_root.empty() ? " (built in; --project-root or "
                                          "GOLDEN_LIVE_PROJECT_ROOT names another)"
                                        : " (chosen for this run)";
  return line;
}

std::optional<std::string> tool_error(const ToolChoice& tool) {
  if (tool.source != ToolChoice::Source::default_not_unicode) return std::nullopt;
  return "VESK_BINARY is set but is not valid Unicode; set it to the tool's path, or unset it "
         "to test the default " +
         tool.path;
}

}  // namespace golden_live
