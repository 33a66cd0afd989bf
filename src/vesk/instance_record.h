#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/expected.h"
#include "vesk/agent_id.h"
#include "vesk/qel_home.h"

namespace vesk {

/// What info.json says about a running instance of an agent.
struct InstanceRecord {
  std::int64_t pid = 0;
  std::string started;  // empty when the record does not say
};

/// Parses an info.json written for agent `id`. Fails when it is not JSON, not an object, has no
/// positive integer `pid`, or names another agent in `vesk_id`.
common::Expected<InstanceRecord> parse_instance_record(std::string_view text, const AgentId& id);

/// Whether an agent is running, and what is known about the run.
struct AgentPresence {
  bool online = false;
  std::optional<InstanceRecord> record;  // set when online
  std::optional<std::string> warning;    // a broken record that was ignored
};

/// Tells whether a process id is alive; process_alive in the tool, a fake in tests.
using ProcessProbe = std::function<bool(std::int64_t)>;

/// An agent is online when <QEL home>/veskery/<id>/ holds both `ready` and an info.json whose
/// pid is alive. A broken info.json leaves the agent offline and sets `warning`.
AgentPresence probe_agent(const QelLayout& layout, const AgentId& id, const ProcessProbe& alive);

/// "live (pid 1234, since 2026-05-10T14:00:00Z)", or without the "since" part when unknown.
std::string describe_live(const InstanceRecord& record);

}  // namespace vesk
