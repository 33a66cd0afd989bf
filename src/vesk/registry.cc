/*
 * Reads a project's agent registry from JSON and accepts it only as a whole: one bad entry fails
 * the parse, so a caller does not get a partial list. load_registry locates and reads the file,
 * parse_registry checks the version, the ids and last_used in that order, and parse_entry checks
 * one agent. Parse errors gain detail on the way out, first the entry's index, then the file's
 * path.
 */
#include "vesk/registry.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>
#include <system_error>

#include "vesk/file_io.h"
#include "vesk/json_object.h"

namespace vesk {
namespace {

using nlohmann::json;

// `index` serves only the messages and counts from zero, so the second entry is reported as
// ids[1].
common::Expected<RegisteredAgent> parse_entry(const json& entry, std::size_t index) {
  const std::string where = "ids[" + std::to_string(index) + "]";
  if (!entry.is_object()) return common::Failure{where + " is not an object"};
  const auto id_member = entry.find("id");
  if (id_member == entry.end() || !id_member->is_string()) {
    return common::Failure{where + ".id is missing or not a string"};
  }
  const auto& id_text = id_member->get_ref<const std::string&>();
  // Bad ids must be turned away here, because the return below dereferences the result of
  // AgentId::parse without testing it.
  if (auto problem = AgentId::problem(id_text)) {
    return common::Failure{where + ".id is not a plain agent id: " + *problem};
  }
  const auto active_member = entry.find("last_active");
  if (active_member == entry.end() || !active_member->is_string()) {
    return common::Failure{where + ".last_active is missing or not a string"};
  }
  auto last_active = parse_timestamp(active_member->get_ref<const std::string&>());
  if (!last_active) {
    return common::Failure{where + ".last_active is not a UTC time like 2026-05-10T14:00:00Z"};
  }
  return RegisteredAgent{*AgentId::parse(id_text), *last_active};
}

}  // namespace

std::filesystem::path registry_path(const std::filesystem::path& project_dir) {
  return project_dir / ".claude" / "LIVE_AGENT_IDS.json";
}

common::Expected<Registry> parse_registry(std::string_view text) {
  common::Expected<json> parsed = parse_json_object(text);
  if (!parsed) return common::Failure{parsed.error()};
  const json& document = *parsed;

  const auto version = document.find("version");
  if (version == document.end() || !version->is_number_integer()) {
    return common::Failure{"'version' is missing or not an integer"};
  }
  // Checked before the ids, so a file in another format is reported by its version and not by some
  // difference in its entries.
  if (version->get<long long>() != kRegistryVersion) {
    return common::Failure{"unsupported version " + version->dump() + " (this tool reads version " +
                           std::to_string(kRegistryVersion) + ")"};
  }

  const auto ids = document.find("ids");
  if (ids == document.end() || !ids->is_array())
    return common::Failure{"'ids' is missing or not an array"};

  Registry registry;
  std::set<AgentId> seen;
  for (std::size_t i = 0; i < ids->size(); ++i) {
    auto agent = parse_entry((*ids)[i], i);
    if (!agent) return common::Failure{agent.error()};
    // insert() gives false for an id already seen; a duplicate fails the parse because nothing
    // here chooses between two times. This must come before the move below, which empties `agent`.
    if (!seen.insert(agent->id).second) {
      return common::Failure{"agent '" + agent->id.str() + "' is listed twice"};
    }
    registry.agents.push_back(std::move(agent).value());
  }

  const auto last_used = document.find("last_used");
  // A missing key and an explicit null both leave last_used unset. The id need not appear in the
  // list above.
  if (last_used != document.end() && !last_used->is_null()) {
    if (!last_used->is_string()) return common::Failure{"'last_used' is neither a string nor null"};
    registry.last_used = AgentId::parse(last_used->get_ref<const std::string&>());
    if (!registry.last_used) return common::Failure{"'last_used' is not a plain agent id"};
  }
  return registry;
}

common::Expected<Registry> load_registry(const std::filesystem::path& project_dir) {
  const auto path = registry_path(project_dir);
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return Registry{};
  auto text = read_whole_file(path);
  if (!text) return common::Failure{text.error()};
  auto registry = parse_registry(*text);
  // The path is added here because parse_registry sees only the text.
  if (!registry) return common::Failure{"agent registry " + quoted(path) + ": " + registry.error()};
  return registry;
}

std::vector<RegisteredAgent> by_recency(std::vector<RegisteredAgent> agents) {
  std::stable_sort(agents.begin(), agents.end(),
                   [](const RegisteredAgent& a, const RegisteredAgent& b) {
                     // The comparison must stay strict: with >=, equal times would break the
                     // ordering rule that the sort relies on.
                     return a.last_active > b.last_active;
                   });
  return agents;
}

}  // namespace vesk
