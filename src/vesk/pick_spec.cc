/*
 * Turns facts about a project's agents into JSON documents that say what a caller can offer or do,
 * and renders them as text. One path sorts a list of candidates and picks among four kinds of
 * answer; the other answers for a single id, or says why the requested text is not one. The
 * current time comes in as an argument, so ages in a document are all measured from the same
 * moment.
 */
#include "vesk/pick_spec.h"

#include <algorithm>
#include <array>

namespace vesk {
namespace {

using nlohmann::json;

struct Starter {
  const char* label;
  const char* description;
};

// The first starter is what most projects want first: someone to work the bug queue.
constexpr std::array<Starter, 3> kStarters{{
    {"repo-bug-handler", "Triage and fix bugs reported against this repository"},
    {"feature-builder", "Design and build a new feature end to end"},
    {"code-reviewer", "Review changes and suggest improvements before they merge"},
}};

// A time ahead of the clock is printed in full, since describe_age would reduce a negative age to
// "in the future" and lose how far off it is.
std::string last_active_text(Instant last_active, Instant now) {
  if (last_active > now) return "last active " + format_timestamp(last_active) + " (in the future)";
  return "last active " + describe_age(now - last_active);
}

json option(std::string label, std::string description) {
  return json{{"label", std::move(label)}, {"description", std::move(description)}};
}

json option_for(const PickCandidate& candidate, Instant now) {
  if (candidate.live) return option("Fork " + candidate.id.str(), describe_live(*candidate.live));
  return option(candidate.id.str(), last_active_text(candidate.last_active, now));
}

json prompt_new() {
  json options = json::array();
  for (const auto& starter : kStarters)
    options.push_back(option(starter.label, starter.description));
  return json{{"kind", "prompt-new"}, {"options", std::move(options)}};
}

}  // namespace

// The list is taken by value so it can be sorted in place; candidates with equal times keep the
// order they came in.
json decide_pick_spec(std::vector<PickCandidate> candidates,
                      const std::optional<AgentId>& last_used, Instant now) {
  if (candidates.empty()) return prompt_new();
  std::stable_sort(
      candidates.begin(), candidates.end(),
      [](const PickCandidate& a, const PickCandidate& b) { return a.last_active > b.last_active; });

  const bool all_online = std::all_of(candidates.begin(), candidates.end(),
                                      [](const PickCandidate& c) { return c.live.has_value(); });
  // A single online agent does not end here: it goes on to "all-live" with one Fork option, so
  // "auto" only ever names an offline agent.
  if (candidates.size() == 1 && !all_online) {
    const auto& only = candidates.front();
    return json{{"kind", "auto"},
                {"id", only.id.str()},
                {"description", last_active_text(only.last_active, now)}};
  }

  json options = json::array();
  for (const auto& candidate : candidates) options.push_back(option_for(candidate, now));
  json document{{"kind", all_online ? "all-live" : "pick"}, {"options", std::move(options)}};
  // Added only to "pick", and not checked against the options listed.
  if (!all_online && last_used) document["last_used"] = last_used->str();
  return document;
}

json resolve_document(const AgentId& id, const ResolveFacts& facts, Instant now) {
  json document{{"kind", "resolve"},
                {"id", id.str()},
                {"registered", facts.last_active.has_value()},
                {"online", facts.live.has_value()},
                {"has_context", facts.has_context}};
  // Being online is tested before being registered, so an unregistered id that is online still
  // gets "fork". has_context is reported but does not affect the action.
  if (facts.live) {
    document["action"] = "fork";
    document["label"] = "Fork " + id.str();
    document["description"] = describe_live(*facts.live);
  } else if (facts.last_active) {
    document["action"] = "resume";
    document["description"] = last_active_text(*facts.last_active, now);
  } else {
    document["action"] = "new";
  }
  return document;
}

json resolve_error_document(std::string_view requested, std::string_view problem) {
  return json{{"kind", "resolve"},
              {"id", std::string(requested)},
              {"error", "'" + std::string(requested) +
                            "' is not a plain agent id: " + std::string(problem)}};
}

std::string render_document(const json& document) {
  // An indent of -1 keeps the output on one line. The library's default error handler would throw
  // on ill-formed UTF-8.
  return document.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

}  // namespace vesk
