/*
 * Checks how an agent's instance record becomes an online or offline answer, first from JSON text
 * alone and then from files in a temporary QEL home. The parsing tests compare fields, or the
 * reason in the error, for literal records. The probe tests build up the agent's instance folder
 * file by file and pass probe_agent a fake liveness check, so no real process has to exist. That
 * check notes the pid it was asked about, which separates "asked and dead" from "not asked at
 * all".
 */
#include "vesk/instance_record.h"

#include <gtest/gtest.h>

#include <fstream>

#include "sandbox/temp_directory.h"

namespace vesk {
namespace {

const AgentId kDoyle = *AgentId::parse("doyle");

// The record the tool's own instances write, with and without optional members.
TEST(InstanceRecord, ParsesPidAndStart) {
  const auto full = parse_instance_record(
      R"({"vesk_id":"doyle","started":"2026-05-10T14:00:00Z","mode":"test","pid":1234,)"
      R"("session_id":"sess-1","state":"live","parent_pid":null,"parent_id":null,)"
      R"("agent_id":null,"cwd":null})",
      kDoyle);
  ASSERT_TRUE(full.ok()) << full.error();
  EXPECT_EQ(full->pid, 1234);
  EXPECT_EQ(full->started, "2026-05-10T14:00:00Z");
  EXPECT_EQ(describe_live(*full), "live (pid 1234, since 2026-05-10T14:00:00Z)");

  // Only pid is required; without a start time the description drops its "since" part.
  const auto minimal = parse_instance_record(R"({"pid":7})", kDoyle);
  ASSERT_TRUE(minimal.ok()) << minimal.error();
  EXPECT_EQ(describe_live(*minimal), "live (pid 7)");
}

// Records that cannot name a process of this agent are refused with a reason.
TEST(InstanceRecord, RefusesUnusableRecords) {
  struct Case {
    const char* text;
    const char* reason;
  };
  // 18446744073709551615 is 2^64-1: it fits an unsigned 64-bit number but would turn into -1 as
  // std::int64_t, so the range has to be checked before the sign. vesk_id may be missing, but when
  // present it must be a string equal to the expected agent.
  for (const auto& c :
       {Case{"", "not valid JSON"}, Case{"[1]", "not a JSON object"}, Case{"{}", "'pid'"},
        Case{R"({"pid":"1234"})", "'pid'"}, Case{R"({"pid":12.5})", "'pid'"},
        Case{R"({"pid":0})", "positive"}, Case{R"({"pid":-1})", "positive"},
        Case{R"({"pid":18446744073709551615})", "out of range"},
        Case{R"({"pid":1,"vesk_id":"other"})", "'vesk_id'"},
        Case{R"({"pid":1,"vesk_id":3})", "'vesk_id'"}}) {
    SCOPED_TRACE(c.text);
    const auto record = parse_instance_record(c.text, kDoyle);
    ASSERT_FALSE(record.ok());
    EXPECT_NE(record.error().find(c.reason), std::string::npos) << record.error();
  }
}

class ProbeTest : public testing::Test {
 protected:
  void write(const char* name, const std::string& content) {
    const auto dir = layout_.instance_dir(kDoyle);
    std::filesystem::create_directories(dir);
    std::ofstream(dir / name) << content;
  }
  AgentPresence probe(bool alive) {
    // asked_pid_ stays 0 until the check is called, and 0 is no valid pid in a record, so it can
    // stand for "never asked".
    return probe_agent(layout_, kDoyle, [alive, this](std::int64_t pid) {
      asked_pid_ = pid;
      return alive;
    });
  }

  // Must stay declared before layout_, whose initializer reads home_.path().
  golden_live::TempDirectory home_ = golden_live::temp_directory_or_fail();
  QelLayout layout_{home_.path() / ".qel"};
  std::int64_t asked_pid_ = 0;
};

// Online needs ready, a usable info.json and a living process; anything less is offline.
TEST_F(ProbeTest, OnlineOnlyWithReadyRecordAndLivingProcess) {
  // Each step adds one condition to the folder left by the step before, so the order of writes and
  // probes matters.
  EXPECT_FALSE(probe(true).online) << "no record at all";
  write("info.json", R"({"pid":42})");
  EXPECT_FALSE(probe(true).online) << "info.json without ready";
  write("ready", "");
  EXPECT_FALSE(probe(false).online) << "process gone";
  const auto presence = probe(true);
  EXPECT_TRUE(presence.online);
  EXPECT_EQ(asked_pid_, 42);
  ASSERT_TRUE(presence.record.has_value());
  EXPECT_EQ(presence.record->pid, 42);
  EXPECT_FALSE(presence.warning.has_value());
}

// A damaged record leaves the agent offline and says which file was ignored.
TEST_F(ProbeTest, BrokenRecordIsOfflineWithWarning) {
  write("ready", "");
  write("info.json", "{oops");
  const auto presence = probe(true);
  EXPECT_FALSE(presence.online);
  ASSERT_TRUE(presence.warning.has_value());
  EXPECT_NE(presence.warning->find("info.json"), std::string::npos) << *presence.warning;
  EXPECT_EQ(asked_pid_, 0) << "no process may be probed for a broken record";
}

}  // namespace
}  // namespace vesk
