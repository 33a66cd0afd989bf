// Registry and running-instance handling end to end: list, pick-spec in mixed and broken
// states, pulse-wait and help.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "sandbox.h"
#include "system/paths.h"

namespace vesk_test {
namespace {

using nlohmann::json;

// Above Linux's pid_max, so no process can have it: a record that outlived its process.
constexpr std::uint64_t kDeadPid = 2147483647;

// The test process itself serves as the running agent: its pid is alive for the whole test, which
// makes it the counterpart of kDeadPid.
std::string own_pid() { return std::to_string(::getpid()); }

// A mix of online and offline agents gives "pick" by recency, online ones offered as forks.
TEST(PickSpecMixed, OnlineAgentsAppearAsForksAmongOfflineOnes) {
  Sandbox sandbox;
  // The file order is old, busy, stale, with ages of 7200, 60 and 600 seconds. The expected order
  // is busy, stale, old, so passing needs a sort by age rather than file order.
  sandbox.write_registry(registry_json(
      {{"old", timestamp_ago(7200)}, {"busy", timestamp_ago(60)}, {"stale", timestamp_ago(600)}},
      "busy"));
  sandbox.write_instance("busy", running_instance_record("busy", ::getpid()));
  // This agent has a record but no live process, so it must be described by its registry age, not
  // as live.
  sandbox.write_instance("stale", running_instance_record("stale", kDeadPid));

  const ToolRun run = sandbox.live({"pick-spec"});

  ASSERT_EQ(run.exit_code, 0) << run.stderr_bytes;
  const json doc = json::parse(run.stdout_bytes);
  EXPECT_EQ(doc["kind"], "pick");
  // Stops the test on a wrong count, because doc is const and indexing a const json array past its
  // end is undefined.
  ASSERT_EQ(doc["options"].size(), 3u);
  EXPECT_EQ(doc["options"][0]["label"], "Fork busy");
  // rfind with position 0 can only match at the start, so this is a prefix test. The text after
  // the pid is left open here.
  EXPECT_EQ(doc["options"][0]["description"].get<std::string>().rfind("live (pid " + own_pid(), 0),
            0u);
  EXPECT_EQ(doc["options"][1]["label"], "stale");
  // 600 seconds is shown as 10 minutes.
  EXPECT_EQ(doc["options"][1]["description"], "last active 10 minutes ago");
  EXPECT_EQ(doc["options"][2]["label"], "old");
}

// --resolve of a plain id reports what is known about it.
TEST(PickSpecResolve, PlainIdsReportRegistrationPresenceAndContext) {
  Sandbox sandbox;
  sandbox.write_registry(
      registry_json({{"busy", timestamp_ago(60)}, {"idle", timestamp_ago(3 * 86400)}}, "busy"));
  sandbox.write_instance("busy", running_instance_record("busy", ::getpid()));
  sandbox.save_context("idle", "notes");

  struct Expectation {
    const char* id;
    bool registered;
    bool online;
    bool has_context;
    const char* action;
  };
  // One row for each action: a running agent is forked, an offline one with saved context is
  // resumed, and an id found nowhere is new.
  for (const auto& e : {Expectation{"busy", true, true, false, "fork"},
                        Expectation{"idle", true, false, true, "resume"},
                        Expectation{"stranger", false, false, false, "new"}}) {
    SCOPED_TRACE(e.id);
    const ToolRun run = sandbox.live({"pick-spec", "--resolve", e.id});
    ASSERT_EQ(run.exit_code, 0) << run.stderr_bytes;
    const json doc = json::parse(run.stdout_bytes);
    EXPECT_EQ(doc["kind"], "resolve");
    EXPECT_EQ(doc["id"], e.id);
    // Uses contains because reading a missing key through operator[] on a const json is undefined.
    EXPECT_FALSE(doc.contains("error"));
    EXPECT_EQ(doc["registered"], e.registered);
    EXPECT_EQ(doc["online"], e.online);
    EXPECT_EQ(doc["has_context"], e.has_context);
    EXPECT_EQ(doc["action"], e.action);
  }
}

// One malformed registry: content is the whole file text, and reason is a piece of the message
// that must appear on stderr.
struct BrokenRegistry {
  const char* name;
  const char* content;
  const char* reason;  // part of the message
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const BrokenRegistry& c, std::ostream* os) { *os << c.name; }

class BrokenRegistryTest : public testing::TestWithParam<BrokenRegistry> {};

// A registry that is not JSON or has the wrong shape fails cleanly, naming the file.
TEST_P(BrokenRegistryTest, PickSpecAndListAllFailNamingTheFile) {
  const BrokenRegistry& c = GetParam();
  Sandbox sandbox;
  sandbox.write_registry(c.content);
  // All three commands must reject the same file, including --resolve, which asks about a single
  // id. The last argument differs between them, so it works as the trace label.
  for (const auto& args : {std::vector<std::string>{"pick-spec"},
                           std::vector<std::string>{"pick-spec", "--resolve", "doyle"},
                           std::vector<std::string>{"list", "--all"}}) {
    SCOPED_TRACE(args.back());
    const ToolRun run = sandbox.live(args);
    // Exit 1 marks bad data; a mistake on the command line gives 2, as the CommandLine test
    // checks.
    EXPECT_EQ(run.exit_code, 1);
    // Nothing may reach stdout on failure, so a consumer never gets half a document.
    EXPECT_EQ(run.stdout_bytes, "");
    EXPECT_NE(run.stderr_bytes.find("LIVE_AGENT_IDS.json"), std::string::npos) << run.stderr_bytes;
    EXPECT_NE(run.stderr_bytes.find(c.reason), std::string::npos) << run.stderr_bytes;
  }
}

// The rows go from the whole text inwards: syntax, top-level type, version, the ids array, then
// single entries. In DuplicateId both entries are valid alone, so only comparing them with each
// other can reveal the error.
INSTANTIATE_TEST_SUITE_P(
    Registry, BrokenRegistryTest,
    testing::Values(
        BrokenRegistry{"Truncated", R"({"version":2,"ids":[)", "not valid JSON"},
        BrokenRegistry{"Empty", "", "not valid JSON"},
        BrokenRegistry{"TopLevelArray", "[]", "not a JSON object"},
        BrokenRegistry{"NoVersion", R"({"ids":[]})", "'version'"},
        BrokenRegistry{"OtherVersion", R"({"version":3,"ids":[]})", "unsupported version 3"},
        BrokenRegistry{"IdsNotArray", R"({"version":2,"ids":{}})", "'ids'"},
        BrokenRegistry{"EntryNotObject", R"({"version":2,"ids":["doyle"]})", "ids[0]"},
        BrokenRegistry{
            "IdIsPath",
            R"({"version":2,"ids":[{"id":"../x","last_active":"2026-05-10T14:00:00Z"}]})",
            "ids[0].id"},
        BrokenRegistry{"BadTimestamp",
                       R"({"version":2,"ids":[{"id":"a","last_active":"yesterday"}]})",
                       "ids[0].last_active"},
        BrokenRegistry{"DuplicateId",
                       R"({"version":2,"ids":[{"id":"a","last_active":"2026-05-10T14:00:00Z"},)"
                       R"({"id":"a","last_active":"2026-05-10T14:00:00Z"}]})",
                       "listed twice"}),
    [](const testing::TestParamInfo<BrokenRegistry>& param_info) {
      // gtest needs these names to be unique and made of letters, digits or underscores, so a new
      // row's name must be too.
      return std::string(param_info.param.name);
    });

// A broken running-instance record makes that agent offline with a warning, not a failure.
TEST(BrokenInstanceRecord, AgentCountsOfflineWithWarningNamingTheFile) {
  // In turn: broken syntax, a pid given as text, an array instead of an object, a negative pid,
  // and a vesk_id that differs from the agent's folder. Pid 1 normally exists on Linux, so the
  // last row does not rest on a dead process.
  for (const char* info : {"{not json", R"({"pid":"1234"})", "[]", R"({"pid":-4})",
                           R"({"vesk_id":"someone-else","pid":1})"}) {
    SCOPED_TRACE(info);
    Sandbox sandbox;
    sandbox.write_registry(registry_json({{"doyle", timestamp_ago(60)}}, "doyle"));
    sandbox.write_instance("doyle", info);

    const ToolRun run = sandbox.live({"pick-spec"});

    ASSERT_EQ(run.exit_code, 0) << run.stderr_bytes;
    // "auto" proves the agent counted as offline: a sole registered agent that is online gives
    // "all-live" instead. Parsing also shows that the warning stayed out of stdout.
    EXPECT_EQ(json::parse(run.stdout_bytes)["kind"], "auto");
    EXPECT_NE(run.stderr_bytes.find("info.json"), std::string::npos) << run.stderr_bytes;
    EXPECT_NE(run.stderr_bytes.find("offline"), std::string::npos) << run.stderr_bytes;
  }
}

// A record whose process is gone, or one without its ready marker, is offline.
TEST(InstanceRecord, DeadProcessOrMissingReadyIsOffline) {
  Sandbox sandbox;
  sandbox.write_registry(registry_json({{"doyle", timestamp_ago(60)}}, "doyle"));
  sandbox.write_instance("doyle", running_instance_record("doyle", kDeadPid));
  EXPECT_EQ(json::parse(sandbox.live({"pick-spec"}).stdout_bytes)["kind"], "auto");

  // The pid is now a live one, so once the marker is removed below, its absence is the only thing
  // left that can make the agent offline.
  sandbox.write_instance("doyle", running_instance_record("doyle", ::getpid()));
  std::filesystem::remove(sandbox.qel() / "veskery" / "doyle" / "ready");
  EXPECT_EQ(json::parse(sandbox.live({"pick-spec"}).stdout_bytes)["kind"], "auto");
}

// list shows only online agents; --all adds registered and stale ones with their state.
TEST(List, ShowsOnlineAgentsAndWithAllOfflineOnes) {
  Sandbox sandbox;
  // idle exists only in the registry, while busy and gone exist only as instance records, so --all
  // has to merge both sources.
  sandbox.write_registry(registry_json({{"idle", timestamp_ago(2 * 3600)}}, "idle"));
  sandbox.write_instance("busy", running_instance_record("busy", ::getpid()));
  sandbox.write_instance("gone", running_instance_record("gone", kDeadPid));

  const std::string busy_line =
      "busy\tonline\tlive (pid " + own_pid() + ", since 2026-05-10T14:00:00Z)\n";
  const ToolRun online = sandbox.live({"list"});
  EXPECT_EQ(online.exit_code, 0);
  EXPECT_EQ(online.stdout_bytes, busy_line);
  // The hint about --all stays away once an online agent is listed, even though two offline ones
  // exist.
  EXPECT_EQ(online.stderr_bytes, "");

  // gone has no registry entry and thus no last activity to report, so it reads "not running".
  const ToolRun all = sandbox.live({"list", "--all"});
  EXPECT_EQ(all.exit_code, 0);
  EXPECT_EQ(all.stdout_bytes,
            busy_line + "gone\toffline\tnot running\nidle\toffline\tlast active 2 hours ago\n");
}

// Offline agents alone still get the hint that --all shows them.
TEST(List, OfflineOnlyPrintsNothingButTheHint) {
  Sandbox sandbox;
  // No registry is written at all, so list must also work from instance records alone.
  sandbox.write_instance("gone", running_instance_record("gone", kDeadPid));
  const ToolRun run = sandbox.live({"list"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.stdout_bytes, "");
  EXPECT_NE(run.stderr_bytes.find("Pass --all to include offline."), std::string::npos);
}

// err_text is searched for in stderr; an empty one matches at position 0, so the accepted rows
// demand nothing there.
struct PulseCase {
  const char* period;
  int exit_code;
  const char* err_text;
};

// pulse-wait checks its period and never blocks: valid periods return at once.
TEST(PulseWait, ChecksPeriodAndReturnsAtOnce) {
  Sandbox sandbox;
  // Both limits are inclusive: 60 and 86400 pass, 59 and 86401 do not. The 23-digit value exceeds
  // 64 bits yet must be reported as too large, not as malformed, and "1m" must not be read as 1.
  for (const auto& c : {PulseCase{"60", 0, ""}, PulseCase{"86400", 0, ""},
                        PulseCase{"59", 2, "Minimum pulse period is 60 seconds"},
                        PulseCase{"0", 2, "Minimum pulse period is 60 seconds"},
                        PulseCase{"86401", 2, "Maximum pulse period is 86400 seconds"},
                        PulseCase{"99999999999999999999999", 2, "Maximum pulse period"},
                        PulseCase{"1m", 2, "whole number of seconds"},
                        PulseCase{"abc", 2, "whole number of seconds"}}) {
    SCOPED_TRACE(c.period);
    const auto start = std::chrono::steady_clock::now();
    const ToolRun run = sandbox.live({"pulse-wait", c.period});
    // Ten seconds leaves room for a slow machine but is well under the shortest valid period of
    // 60, so a real wait would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds{10});
    EXPECT_EQ(run.exit_code, c.exit_code) << run.stderr_bytes;
    EXPECT_NE(run.stderr_bytes.find(c.err_text), std::string::npos) << run.stderr_bytes;
    if (c.exit_code == 0) {
      EXPECT_EQ(run.stdout_bytes.rfind("next pulse due at ", 0), 0u) << run.stdout_bytes;
    }
  }
}

// --help at each level shows usage and exits 0; a missing argument is a usage error.
TEST(CommandLine, HelpAndMissingArguments) {
  const Sandbox sandbox;
  for (const auto& args :
       {std::vector<std::string>{"--help"}, std::vector<std::string>{"pick-spec", "--help"}}) {
    const ToolRun run = sandbox.live(args);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_NE(run.stdout_bytes.find("Usage: vesk live"), std::string::npos) << run.stdout_bytes;
  }
  // Starts the executable directly, since sandbox.live would ask for the help of the live
  // subcommand.
  const ToolRun top =
      run_to_end(golden_live::Command(golden_live::path_to_utf8(vesk_binary())).arg("--help"));
  EXPECT_EQ(top.exit_code, 0);
  EXPECT_NE(top.stdout_bytes.find("Usage: vesk"), std::string::npos) << top.stdout_bytes;

  // No subcommand, a fork without its new id, a surplus argument and an unknown flag. Usage goes
  // to stderr here, whereas requested help goes to stdout.
  for (const auto& args :
       {std::vector<std::string>{}, std::vector<std::string>{"fork", "only-one"},
        std::vector<std::string>{"list", "extra"}, std::vector<std::string>{"list", "--bogus"}}) {
    const ToolRun run = sandbox.live(args);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_NE(run.stderr_bytes.find("Usage"), std::string::npos) << run.stderr_bytes;
    EXPECT_EQ(run.stdout_bytes, "");
  }
}

}  // namespace
}  // namespace vesk_test
