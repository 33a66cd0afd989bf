#include "fixtures/agent_registry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace golden_live {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

// The one-agent registry is the exact 93 bytes the tool is given.
TEST(AgentRegistry, OneAgentIsExactBytes) {
  EXPECT_EQ(
      kRegistryOneAgent,
      R"({"version":2,"ids":[{"id":"doyle","last_active":"2026-05-10T14:00:00Z"}],"last_used":"doyle"})");
  EXPECT_EQ(kRegistryOneAgent.size(), 93u);
}

// Three agents in alphabetical order, each timestamp from the one `now`.
TEST(AgentRegistry, ThreeAgentsAtAYearBoundary) {
  const auto now = system_clock::time_point(sys_days(2027y / January / 1)) + 2h + 500ms;
  EXPECT_EQ(registry_three_agents(now),
            R"({"version":2,"ids":[{"id":"deployah","last_active":"2026-12-27T02:00:00Z"},)"
            R"({"id":"doyle","last_active":"2026-12-31T23:00:00Z"},)"
            R"({"id":"todlando","last_active":"2026-12-31T02:00:00Z"}],"last_used":"doyle"})");
}

// The running-instance record carries the pid as a JSON number.
TEST(AgentRegistry, RunningInstanceRecord) {
  EXPECT_EQ(running_instance_record("doyle", 4242),
            R"({"vesk_id":"doyle","started":"2026-05-10T14:00:00Z","mode":"test","pid":4242,)"
            R"("session_id":"sess-1","state":"live","parent_pid":null,"parent_id":null,)"
            R"("agent_id":null,"cwd":null})");
}

}  // namespace
}  // namespace golden_live
