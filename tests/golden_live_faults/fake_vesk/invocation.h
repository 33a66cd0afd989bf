#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fake_vesk {

/// What the fake tool was asked to do, and where.
struct Invocation {
  std::vector<std::string> argv;  ///< argv[0] included
  std::filesystem::path cwd;
  std::optional<std::filesystem::path> home;      ///< HOME
  std::optional<std::filesystem::path> qel_home;  ///< QEL_HOME
  /// Which of the suite's invocations this is ("list_empty",
  /// "pick_auto", ...), or "unrecognised".
  std::string kind;
};

/// The invocation of this process: its arguments, environment and files.
Invocation read_invocation(int argc, char** argv);

/// `<QEL_HOME>/psyches/tracked/agents/testid/live_context.md`.
std::filesystem::path context_file(const Invocation& invocation);

/// `<cwd>/.claude/LIVE_AGENT_IDS.json`.
std::filesystem::path registry_file(const Invocation& invocation);

/// `<QEL_HOME>/veskery/<agent>`.
std::filesystem::path instance_directory(const Invocation& invocation, std::string_view agent);

/// The whole file, or none when it cannot be read.
std::optional<std::string> read_file(const std::filesystem::path& path);

/// Writes the whole file, creating its parent directories; false on error.
bool write_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace fake_vesk
