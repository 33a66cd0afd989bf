/*
 * Checks reading the agent registry in three stages: JSON text to entries, entries to recency
 * order, and a project folder to a loaded registry. The parsing and ordering tests work on
 * literals and touch no files; only the last test writes to a temporary project. Failures are
 * matched by a fragment of their message, so the wording around that fragment may change freely.
 */
#include "vesk/registry.h"

#include <gtest/gtest.h>

#include <fstream>

#include "sandbox/temp_directory.h"

namespace vesk {
namespace {

// Reduces agents to their ids in the same sequence, so a single comparison checks both membership
// and order.
std::vector<std::string> ids_of(const std::vector<RegisteredAgent>& agents) {
  std::vector<std::string> ids;
  for (const auto& agent : agents) ids.push_back(agent.id.str());
  return ids;
}

// A well-formed registry keeps file order and its last-used agent; unknown members are ignored.
TEST(Registry, ParsesEntriesInFileOrder) {
  // The older agent stands first on purpose: sorting by recency while parsing would put doyle
  // ahead of deployah and fail here.
  const auto registry = parse_registry(
      R"({"version":2,"ids":[{"id":"deployah","last_active":"2026-05-05T14:00:00Z"},)"
      R"({"id":"doyle","last_active":"2026-05-10T11:00:00Z","note":"x"}],"last_used":"doyle"})");
  ASSERT_TRUE(registry.ok()) << registry.error();
  EXPECT_EQ(ids_of(registry->agents), (std::vector<std::string>{"deployah", "doyle"}));
  // Formatting the parsed time back must give the original text, which shows that no part of it
  // was lost or shifted.
  EXPECT_EQ(format_timestamp(registry->agents[1].last_active), "2026-05-10T11:00:00Z");
  ASSERT_TRUE(registry->last_used.has_value());
  EXPECT_EQ(registry->last_used->str(), "doyle");
}

// last_used may be missing or null; ids may be empty.
TEST(Registry, AcceptsOptionalLastUsedAndNoAgents) {
  for (const char* text :
       {R"({"version":2,"ids":[]})", R"({"version":2,"ids":[],"last_used":null})"}) {
    const auto registry = parse_registry(text);
    ASSERT_TRUE(registry.ok()) << registry.error();
    EXPECT_TRUE(registry->agents.empty());
    EXPECT_FALSE(registry->last_used.has_value());
  }
}

// Each kind of damage is reported with what is wrong.
TEST(Registry, ReportsWhatIsWrong) {
  struct Case {
    const char* text;
    const char* reason;
  };
  // The version must be a JSON integer: 2.0 is refused although it equals 2, and so is the string
  // "2". Text after a complete document makes the whole input invalid. Entry errors carry the
  // index, as in ids[0].id, so a user can find the bad row, and last_used obeys the same plain-id
  // rule as the entries.
  for (const auto& c : {
           Case{"", "not valid JSON"},
           Case{R"({"version":2,"ids":[]} trailing)", "not valid JSON"},
           Case{"\"text\"", "not a JSON object"},
           Case{R"({"version":"2","ids":[]})", "'version'"},
           Case{R"({"version":2.0,"ids":[]})", "'version'"},
           Case{R"({"version":1,"ids":[]})", "unsupported version 1"},
           Case{R"({"version":2})", "'ids'"},
           Case{R"({"version":2,"ids":[{"last_active":"2026-05-10T14:00:00Z"}]})", "ids[0].id"},
           Case{R"({"version":2,"ids":[{"id":"..","last_active":"2026-05-10T14:00:00Z"}]})",
                "ids[0].id is not a plain agent id"},
           Case{R"({"version":2,"ids":[{"id":"a"}]})", "ids[0].last_active"},
           Case{R"({"version":2,"ids":[{"id":"a","last_active":17}]})", "ids[0].last_active"},
           Case{R"({"version":2,"ids":[],"last_used":5})", "'last_used'"},
           Case{R"({"version":2,"ids":[],"last_used":"../x"})", "'last_used'"},
       }) {
    SCOPED_TRACE(c.text);
    const auto registry = parse_registry(c.text);
    ASSERT_FALSE(registry.ok());
    EXPECT_NE(registry.error().find(c.reason), std::string::npos) << registry.error();
  }
}

// Ordering by recency puts the latest first and keeps file order among equals.
TEST(Registry, OrdersByRecency) {
  const auto registry =
      parse_registry(R"({"version":2,"ids":[{"id":"a","last_active":"2026-05-01T00:00:00Z"},)"
                     R"({"id":"b","last_active":"2026-05-03T00:00:00Z"},)"
                     R"({"id":"c","last_active":"2026-05-01T00:00:00Z"},)"
                     R"({"id":"d","last_active":"2026-05-02T00:00:00Z"}]})");
  ASSERT_TRUE(registry.ok());
  // b (3 May) and d (2 May) lead; a and c share 1 May, so a stays ahead only because it comes
  // first in the file. An unstable sort could swap them.
  EXPECT_EQ(ids_of(by_recency(registry->agents)), (std::vector<std::string>{"b", "d", "a", "c"}));
}

// A project without a registry file has no agents; a damaged file is named in the failure.
TEST(Registry, LoadTreatsMissingFileAsEmptyAndNamesBrokenOne) {
  const golden_live::TempDirectory project = golden_live::temp_directory_or_fail();
  const auto empty = load_registry(project.path());
  ASSERT_TRUE(empty.ok()) << empty.error();
  EXPECT_TRUE(empty->agents.empty());

  // An ofstream creates no folders and would fail silently here, leaving the load to see a missing
  // file, which counts as success.
  std::filesystem::create_directories(project.path() / ".claude");
  // The temporary stream closes at the end of this statement, so the broken text is in the file
  // before load_registry opens it.
  std::ofstream(registry_path(project.path())) << "{broken";
  const auto broken = load_registry(project.path());
  ASSERT_FALSE(broken.ok());
  EXPECT_NE(broken.error().find(registry_path(project.path()).string()), std::string::npos)
      << broken.error();
}

}  // namespace
}  // namespace vesk
