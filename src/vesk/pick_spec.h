#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vesk/agent_id.h"
#include "vesk/instance_record.h"
#include "vesk/timestamp.h"

namespace vesk {

/// A registered agent as pick-spec weighs it.
struct PickCandidate {
  AgentId id;
  Instant last_active;
  std::optional<InstanceRecord> live;  // set when the agent is online
};

/// The decision for a project whose registry lists `candidates` (in any order):
///   none registered              -> "prompt-new", three starter options
///   every one online             -> "all-live", one "Fork <id>" option each
///   exactly one, offline         -> "auto" with its "id"
///   otherwise (several, or mixed) -> "pick", every agent as an option
/// Options are ordered by last activity, most recent first. An online agent's option is always
/// labelled "Fork <id>" and described "live (...)"; an offline one is labelled with its id and
/// described "last active <age> ago".
nlohmann::json decide_pick_spec(std::vector<PickCandidate> candidates,
                                const std::optional<AgentId>& last_used, Instant now);

/// What is known about one id asked for with --resolve.
struct ResolveFacts {
  std::optional<Instant> last_active;  // set when the id is registered in the project
  std::optional<InstanceRecord> live;  // set when it is online
  bool has_context = false;
};

/// The answer to --resolve for a plain id: whether it is registered, online, has saved context,
/// and the action a caller would take ("fork", "resume" or "new").
nlohmann::json resolve_document(const AgentId& id, const ResolveFacts& facts, Instant now);

/// The answer to --resolve for text that is not a plain id: {"kind":"resolve","error":...}.
nlohmann::json resolve_error_document(std::string_view requested, std::string_view problem);

/// One line of JSON followed by "\n". Text that is not UTF-8 is replaced, never thrown on.
std::string render_document(const nlohmann::json& document);

}  // namespace vesk
