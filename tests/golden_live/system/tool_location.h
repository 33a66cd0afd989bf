#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace golden_live {

/// Which project and which default tool a run tests, as its command line and
/// environment chose them. Empty members mean the build's own choice.
struct ProjectSettings {
  /// Where the golden files are read and blessed (`--project-root`, or
  /// GOLDEN_LIVE_PROJECT_ROOT); empty: `built_project_root()`.
  std::filesystem::path project_root;
  /// The tool tested when VESK_BINARY is unset (`--default-tool`); empty:
  /// the build's default.
  std::string default_tool;
};

/// The project directory fixed when the program was built.
std::filesystem::path built_project_root();

/// The project directory a run uses: `settings.project_root`, else the
/// built one.
std::filesystem::path project_root(const ProjectSettings& settings = {});

/// Why a run cannot use the built-in project root, when `settings` name no
/// other and it does not exist (an installed program run in another
/// checkout): one line naming it and the ways to give one; none otherwise.
std::optional<std::string> missing_project_root(const ProjectSettings& settings);

/// Where the build keeps what the suite records between runs (the failed
/// cases that --rerun-failed reads) when GOLDEN_LIVE_STATE_DIR names no
/// other folder: a folder of the build tree.
std::filesystem::path built_state_folder();

/// Where the run's default tool comes from.
enum class DefaultToolSource {
  option,  ///< `--default-tool`
  build,   ///< the build's configured tool: the stand-in, or GOLDEN_LIVE_TOOL
  project  ///< `<project root>/target/debug/vesk`, the build naming none
};

/// The tool tested when VESK_BINARY is unset, written with the platform's
/// separators: `--default-tool`, else the build's configured tool, else
/// `<project root>/target/debug/vesk` (`vesk.exe` on Windows).
std::filesystem::path default_tool_path(const ProjectSettings& settings = {});

/// The tool this build was configured to test (GOLDEN_LIVE_TOOL, or the
/// stand-in); none when it names neither.
std::optional<std::filesystem::path> configured_tool_path();

/// The stand-in this build bundles, when it bundles one.
std::optional<std::filesystem::path> standin_path();

/// Which executable is under test, and why.
struct ToolChoice {
  enum class Source {
    variable,            ///< VESK_BINARY, used as it stands
    default_unset,       ///< VESK_BINARY is not set
    default_not_unicode  ///< VESK_BINARY is set but not valid Unicode
  };
  std::string path;  ///< UTF-8, exactly as runs of the tool use it
  Source source = Source::default_unset;
  DefaultToolSource default_source = DefaultToolSource::build;  ///< for a default
  /// The path names the stand-in this build bundles, and it exists.
  bool is_standin = false;
  /// Nothing exists at the path.
  bool missing = false;
};

/// The tool under test: `VESK_BINARY` when it is set and valid Unicode (an
/// empty value included), else `default_tool_path(settings)`. Read afresh
/// each call.
ToolChoice choose_tool(const ProjectSettings& settings = {});

/// `choose_tool(settings).path`, without looking at the file.
std::string tool_binary(const ProjectSettings& settings = {});

/// The report's line about the tool: its path, where the choice came from,
/// whether it is the bundled stand-in, and whether it is missing.
std::string tool_report_line(const ToolChoice& tool);

/// The report's line about the project root in use and where it came from.
std::string project_root_report_line(const ProjectSettings& settings);

/// Why the run cannot test the tool chosen, if it cannot: a VESK_BINARY that
/// is set but not valid Unicode names no path the suite can run, and testing
/// the default instead would report another tool's results.
std::optional<std::string> tool_error(const ToolChoice& tool);

}  // namespace golden_live
