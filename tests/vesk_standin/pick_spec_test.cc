#include "vesk/pick_spec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vesk {
namespace {

using nlohmann::json;
using namespace std::chrono;

const Instant kNow = *parse_timestamp("2026-05-10T14:00:00Z");

PickCandidate offline(const char* id, seconds ago) {
  return PickCandidate{*AgentId::parse(id), kNow - ago, std::nullopt};
}

PickCandidate online(const char* id, seconds ago, std::int64_t pid) {
  return PickCandidate{*AgentId::parse(id), kNow - ago,
                       InstanceRecord{pid, "2026-05-10T13:00:00Z"}};
}

std::vector<std::string> labels(const json& doc) {
  std::vector<std::string> result;
  for (const auto& option : doc.at("options")) result.push_back(option.at("label"));
  return result;
}

// No agents: three starters, each with a label and a description, the bug handler first.
TEST(PickSpecDecision, NoAgentsPromptsWithThreeStarters) {
  const json doc = decide_pick_spec({}, std::nullopt, kNow);
  EXPECT_EQ(doc["kind"], "prompt-new");
  ASSERT_EQ(doc["options"].size(), 3u);
  EXPECT_EQ(doc["options"][0]["label"], "repo-bug-handler");
  for (const auto& option : doc["options"]) {
    EXPECT_TRUE(option["label"].is_string() && !option["label"].get<std::string>().empty());
    EXPECT_TRUE(option["description"].is_string());
  }
}

// The kind follows from how many agents there are and which are online.
TEST(PickSpecDecision, KindFollowsAgentsAndPresence) {
  struct Case {
    const char* name;
    std::vector<PickCandidate> candidates;
    const char* kind;
    std::vector<std::string> labels;
  };
  const std::vector<Case> cases{
      {"one offline", {offline("doyle", hours{3})}, "auto", {}},
      {"one online", {online("doyle", hours{3}, 11)}, "all-live", {"Fork doyle"}},
      {"all online by recency",
       {online("a", days{2}, 11), online("b", hours{1}, 12)},
       "all-live",
       {"Fork b", "Fork a"}},
      {"all offline by recency",
       {offline("deployah", days{5}), offline("doyle", hours{3}), offline("todlando", days{1})},
       "pick",
       {"doyle", "todlando", "deployah"}},
      {"mixed", {offline("a", minutes{5}), online("b", days{1}, 12)}, "pick", {"a", "Fork b"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const json doc = decide_pick_spec(c.candidates, std::nullopt, kNow);
    EXPECT_EQ(doc["kind"], c.kind);
    EXPECT_FALSE(doc.contains("body_addendum"));
    if (c.labels.empty()) {
      EXPECT_EQ(doc["id"], c.candidates.front().id.str());
    } else {
      EXPECT_EQ(labels(doc), c.labels);
    }
  }
}

// Offline options tell how long ago the agent was active; online ones how it runs.
TEST(PickSpecDecision, DescriptionsTellAgeOrLiveProcess) {
  const json doc = decide_pick_spec(
      {offline("a", hours{3} + minutes{20}), online("b", days{1}, 4242), offline("c", days{5})},
      *AgentId::parse("c"), kNow);
  EXPECT_EQ(doc["options"][0]["description"], "last active 3 hours ago");
  EXPECT_EQ(doc["options"][1]["description"], "live (pid 4242, since 2026-05-10T13:00:00Z)");
  EXPECT_EQ(doc["options"][2]["description"], "last active 5 days ago");
  EXPECT_EQ(doc["last_used"], "c");
}

// A last-active time ahead of the clock is shown as a date, never as a negative age.
TEST(PickSpecDecision, FutureActivityIsShownAsDate) {
  const json doc =
      decide_pick_spec({offline("a", -hours{2}), offline("b", hours{1})}, std::nullopt, kNow);
  EXPECT_EQ(labels(doc), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(doc["options"][0]["description"], "last active 2026-05-10T16:00:00Z (in the future)");
}

// --resolve answers per id: fork a live one, resume a registered one, create an unknown one.
TEST(PickSpecResolve, ActionFollowsFacts) {
  const auto id = *AgentId::parse("doyle");
  struct Case {
    ResolveFacts facts;
    const char* action;
  };
  for (const auto& c : {Case{{kNow - hours{1}, InstanceRecord{9, ""}, true}, "fork"},
                        Case{{kNow - hours{1}, std::nullopt, false}, "resume"},
                        Case{{std::nullopt, std::nullopt, true}, "new"}}) {
    SCOPED_TRACE(c.action);
    const json doc = resolve_document(id, c.facts, kNow);
    EXPECT_EQ(doc["kind"], "resolve");
    EXPECT_EQ(doc["id"], "doyle");
    EXPECT_EQ(doc["action"], c.action);
    EXPECT_EQ(doc["registered"], c.facts.last_active.has_value());
    EXPECT_EQ(doc["online"], c.facts.live.has_value());
    EXPECT_EQ(doc["has_context"], c.facts.has_context);
    EXPECT_FALSE(doc.contains("error"));
  }
}

// An id that is not UTF-8 still renders as one line of valid JSON, never an exception.
TEST(PickSpecResolve, ErrorDocumentRendersAnyBytes) {
  const std::string rendered =
      render_document(resolve_error_document("bad\xff\n", "not a plain id"));
  ASSERT_FALSE(rendered.empty());
  EXPECT_EQ(rendered.find('\n'), rendered.size() - 1);
  const json doc = json::parse(rendered);
  EXPECT_EQ(doc["kind"], "resolve");
  EXPECT_TRUE(doc["error"].is_string());
}

}  // namespace
}  // namespace vesk
