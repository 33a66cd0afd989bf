// The subcommands that look at registered and running agents.
#include <charconv>
#include <map>
#include <system_error>

#include "vesk/agent_id.h"
#include "vesk/commands.h"
#include "vesk/context_store.h"
#include "vesk/file_io.h"
#include "vesk/path_text.h"
#include "vesk/pick_spec.h"
#include "vesk/registry.h"

namespace vesk {
namespace {

// Probes one agent, passing on any warning about a broken record.
AgentPresence probe(const LiveContext& ctx, const AgentId& id) {
  auto presence = probe_agent(ctx.layout, id, ctx.alive);
  // A record that cannot be read or parsed costs only a warning: the presence still comes back
  // with `online` false, so the caller can carry on with the next agent.
  if (presence.warning) {
    ctx.err << "warning: " << *presence.warning << "; counting '" << id.str() << "' as offline\n";
  }
  return presence;
}

// Agents with a running-instance folder under the QEL home; odd folder names are skipped.
std::vector<AgentId> instance_ids(const LiveContext& ctx) {
  std::vector<AgentId> ids;
  std::error_code ec;
  std::filesystem::directory_iterator it(ctx.layout.instances_dir(), ec);
  // An error from opening or advancing ends the loop, so a missing folder gives an empty list and
  // a listing that breaks off gives the ids found until then.
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (auto id = AgentId::parse(path_to_utf8(it->path().filename()))) ids.push_back(*id);
  }
  return ids;
}

std::string offline_detail(const std::optional<Instant>& last_active, Instant now) {
  if (!last_active) return "not running";
  // A last activity later than `now`, as after a clock change, would give a negative age, so the
  // timestamp itself is shown.
  if (*last_active > now) return "last active " + format_timestamp(*last_active);
  return "last active " + describe_age(now - *last_active);
}

}  // namespace

int live_list(const LiveContext& ctx, bool include_offline) {
  // Every agent worth a row, with its last activity when the project registry knows it.
  std::map<AgentId, std::optional<Instant>> agents;
  // Instance folders go in first, without a last activity. The registry loop below then overwrites
  // or adds by id, so an agent known to both gets one row, with the registry's time.
  for (const auto& id : instance_ids(ctx)) agents.emplace(id, std::nullopt);
  // The registry is read only when offline agents are wanted, so one that fails to load cannot
  // break the plain listing.
  if (include_offline) {
    auto registry = load_registry(ctx.project_dir);
    if (!registry) {
      ctx.err << "error: " << registry.error() << '\n';
      return kExitFailure;
    }
    for (const auto& agent : registry->agents) agents[agent.id] = agent.last_active;
  }

  std::size_t online = 0;
  std::size_t rows = 0;
  for (const auto& [id, last_active] : agents) {
    const auto presence = probe(ctx, id);
    if (presence.online) {
      // Dereferencing `record` relies on probe_agent filling it whenever it sets `online`.
      ctx.out << id.str() << "\tonline\t" << describe_live(*presence.record) << '\n';
      ++online;
      ++rows;
    } else if (include_offline) {
      ctx.out << id.str() << "\toffline\t" << offline_detail(last_active, ctx.now) << '\n';
      ++rows;
    }
  }
  // These hints go to `err`, which leaves `out` empty for a script that reads the rows.
  if (rows == 0 && include_offline) {
    ctx.err << "No live agents known.\n";
  } else if (online == 0 && !include_offline) {
    ctx.err << "No online live agents. Pass --all to include offline.\n";
  }
  return kExitOk;
}

int live_pulse_wait(const LiveContext& ctx, std::string_view period_text) {
  long long period = 0;
  const auto* first = period_text.data();
  const auto* last = first + period_text.size();
  // from_chars accepts neither leading blanks nor a plus sign. For a number too large it still
  // moves `end` past the digits but leaves `period` at 0, so 99999999999999999999 passes the next
  // check and is refused by the maximum check.
  const auto [end, ec] = std::from_chars(first, last, period);
  if (period_text.empty() || end != last ||
      (ec != std::errc() && ec != std::errc::result_out_of_range)) {
    ctx.err << "error: the pulse period must be a whole number of seconds, got '"
            << printable(period_text) << "'\n";
    return kExitUsage;
  }
  // Without the `ec` test, an overflowed number, with `period` still 0, would be reported as too
  // short. Both limits are inclusive: 60 and 86400 pass, 59 and 86401 do not.
  if (ec == std::errc() && period < kMinPulsePeriod) {
    ctx.err << "error: Minimum pulse period is " << kMinPulsePeriod << " seconds (got " << period
            << ")\n";
    return kExitUsage;
  }
  if (ec == std::errc::result_out_of_range || period > kMaxPulsePeriod) {
    ctx.err << "error: Maximum pulse period is " << kMaxPulsePeriod << " seconds (got "
            << printable(period_text) << ")\n";
    return kExitUsage;
  }
  ctx.out << "next pulse due at " << format_timestamp(ctx.now + std::chrono::seconds{period})
          << '\n';
  return kExitOk;
}

int live_pick_spec(const LiveContext& ctx, const std::optional<std::string>& resolve) {
  if (resolve) {
    // A bad id is part of the answer, not a failure of the command.
    if (auto problem = AgentId::problem(*resolve)) {
      ctx.out << render_document(resolve_error_document(*resolve, *problem));
      return kExitOk;
    }
  }
  // Loaded only after the id check, so a malformed id gets its answer even when the registry
  // cannot be read.
  auto registry = load_registry(ctx.project_dir);
  if (!registry) {
    ctx.err << "error: " << registry.error() << '\n';
    return kExitFailure;
  }

  if (resolve) {
    const auto id = *AgentId::parse(*resolve);
    ResolveFacts facts;
    // An id the registry does not list is still answered, from its running record and saved
    // context alone.
    for (const auto& agent : registry->agents) {
      if (agent.id == id) facts.last_active = agent.last_active;
    }
    facts.live = probe(ctx, id).record;
    facts.has_context = ContextStore(ctx.layout).has(id);
    ctx.out << render_document(resolve_document(id, facts, ctx.now));
    return kExitOk;
  }

  std::vector<PickCandidate> candidates;
  for (const auto& agent : registry->agents) {
    // The record is empty for an agent that is not online, which is how the decision tells running
    // candidates from the rest.
    candidates.push_back({agent.id, agent.last_active, probe(ctx, agent.id).record});
  }
  ctx.out << render_document(decide_pick_spec(std::move(candidates), registry->last_used, ctx.now));
  return kExitOk;
}

}  // namespace vesk
