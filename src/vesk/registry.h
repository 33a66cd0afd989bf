#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "common/expected.h"
#include "vesk/agent_id.h"
#include "vesk/timestamp.h"

namespace vesk {

/// One agent known to a project.
struct RegisteredAgent {
  AgentId id;
  Instant last_active;
};

/// The agents a project knows, from <project>/.claude/LIVE_AGENT_IDS.json.
struct Registry {
  std::vector<RegisteredAgent> agents;  // in file order
  std::optional<AgentId> last_used;
};

/// Registry format version this tool reads.
inline constexpr int kRegistryVersion = 2;

/// Path of the registry of the project in `project_dir`.
std::filesystem::path registry_path(const std::filesystem::path& project_dir);

/// Parses registry text. The failure says what is wrong, without naming the file.
common::Expected<Registry> parse_registry(std::string_view text);

/// Reads the registry of `project_dir`. A missing file is an empty registry; a file that cannot be
/// read or parsed is a failure whose message names the file.
common::Expected<Registry> load_registry(const std::filesystem::path& project_dir);

/// The agents ordered by last activity, most recent first; ties keep file order.
std::vector<RegisteredAgent> by_recency(std::vector<RegisteredAgent> agents);

}  // namespace vesk
