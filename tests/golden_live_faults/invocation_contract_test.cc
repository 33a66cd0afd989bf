// What the tool sees, as fake_vesk recorded it: arguments, working
// directory, environment, standard input, and the fixture files byte for
// byte.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "suite_run.h"

namespace golden_live_faults {
namespace {

namespace fs = std::filesystem;
using Record = std::map<std::string, std::string>;

struct Invocation {
  std::string kind;                ///< the record's name
  std::vector<std::string> words;  ///< after `live`
  bool in_repo;                    ///< runs in <home>/repo
  bool qel_exists;                 ///< the suite made .qel before the run
};

const std::vector<Invocation>& invocations() {
  static const std::vector<Invocation> table = {
      {"list_empty", {"list"}, false, false},
      {"list_psyches_empty", {"list-psyches"}, false, false},
      {"unknown_cmd", {"foobar"}, false, false},
      {"pulse_wait_too_short", {"pulse-wait", "10"}, false, false},
      {"psyche_download_none", {"psyche-download", "testid"}, false, false},
      {"clear_psyche_none", {"clear-psyche", "testid"}, false, false},
      {"context_save", {"context-save", "testid", "inline-summary"}, false, false},
      {"psyche_download_exists", {"psyche-download", "testid"}, false, true},
      {"fork_no_context", {"fork", "ghost-src", "ghost-new"}, true, false},
      {"fork_invalid_src", {"fork", "../etc/passwd", "safe-new"}, true, false},
      {"pick_prompt_new", {"pick-spec"}, true, false},
      {"pick_resolve", {"pick-spec", "--resolve", "../etc/passwd"}, true, false},
      {"pick_auto", {"pick-spec"}, true, false},
      {"pick_pick", {"pick-spec"}, true, false},
      {"pick_all_live", {"pick-spec"}, true, true},
  };
  return table;
}

const std::string kOneAgentRegistry =
    R"({"version":2,"ids":[{"id":"doyle","last_active":"2026-05-10T14:00:00Z"}],"last_used":"doyle"})";

std::string settings_for(std::string tool) {
  for (char& c : tool) c = c == '\\' ? '/' : c;
  return R"({"env":{"VESK":")" + tool + R"(","LIVE":")" + tool + R"( live"},"hooks":{}})";
}

std::vector<std::string> split_argv(const std::string& joined) {
  std::vector<std::string> words;
  for (std::size_t start = 0; start < joined.size();) {
    const std::size_t end = joined.find('\0', start);
    words.push_back(joined.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

/// "YYYY-MM-DDTHH:MM:SSZ" as seconds since the epoch; none for any other form.
std::optional<std::int64_t> parse_utc(const std::string& text) {
  using namespace std::chrono;
  int y, mo, d, h, mi, s;
  char z = 0;
  int consumed = 0;
  if (text.size() != 20 ||
      std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c%n", &y, &mo, &d, &h, &mi, &s, &z,
                  &consumed) != 7 ||
      z != 'Z' || consumed != 20)
    return std::nullopt;
  const sys_days date =
      year_month_day{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
  return (date + hours{h} + minutes{mi} + seconds{s}).time_since_epoch().count();
}

class InvocationContract : public ::testing::Test {
 protected:
  // One run of the whole suite, whose own home and per-user variables
  // point elsewhere: the tool must see the sandbox's values instead.
  static void SetUpTestSuite() {
    folders_ = new ScenarioFolders;
    run_ = new SuiteRun(run_suite({.environment = {{"HOME", "/nonexistent/suite-home"},
                                                   {"USERPROFILE", "/nonexistent/suite-profile"},
                                                   {"QEL_HOME", "/nonexistent/suite-qel"},
                                                   {"XDG_CONFIG_HOME", "/nonexistent/config"},
                                                   {"XDG_DATA_HOME", "/nonexistent/data"},
                                                   {"XDG_STATE_HOME", "/nonexistent/state"},
                                                   {"XDG_CACHE_HOME", "/nonexistent/cache"},
                                                   {"TMP", "/nonexistent/tmp"},
                                                   {"TEMP", "/nonexistent/temp"},
                                                   {"XDG_RUNTIME_DIR", "/nonexistent/run"}}},
                                  *folders_));
  }
  static void TearDownTestSuite() {
    delete run_;
    delete folders_;
  }

  static Record record(const std::string& kind) {
    auto found = folders_->record_of(kind);
    if (!found) ADD_FAILURE() << "no record of " << kind << "; report:\n" << run_->stdout_bytes;
    return found.value_or(Record{});
  }

  static ScenarioFolders* folders_;
  static SuiteRun* run_;
};

ScenarioFolders* InvocationContract::folders_ = nullptr;
SuiteRun* InvocationContract::run_ = nullptr;

// Against a correct tool, every case passes and no sandbox is left.
TEST_F(InvocationContract, CorrectToolPassesEveryCase) {
  ASSERT_FALSE(run_->timed_out());
  EXPECT_EQ(run_->exit_code, 0) << run_->stdout_bytes;
  EXPECT_EQ(run_->report.passed, case_count());
  EXPECT_TRUE(folders_->leftovers_in_tmp().empty());
}

// Program, words, home variables, standard input, settings and working
// directory of every invocation: the tool runs in its sandbox (a case that
// names no directory too), not where the suite was started.
TEST_F(InvocationContract, EveryRunGetsTheSandboxEnvironment) {
  std::set<std::string> homes;
  for (const Invocation& invocation : invocations()) {
    SCOPED_TRACE(invocation.kind);
    Record r = record(invocation.kind);
    std::vector<std::string> argv = {FAKE_VESK_BINARY, "live"};
    argv.insert(argv.end(), invocation.words.begin(), invocation.words.end());
    EXPECT_EQ(split_argv(r["argv"]), argv);

    const fs::path home = r["env.HOME"];
    EXPECT_EQ(home.parent_path(), folders_->tmp()) << "the sandbox is not directly in TMPDIR";
    EXPECT_TRUE(homes.insert(home.string()).second) << "two cases shared a home";
    EXPECT_EQ(r["env.USERPROFILE"], home.string());
    EXPECT_EQ(r["env.QEL_HOME"], (home / ".qel").string());
    EXPECT_EQ(r["env.VESK_BINARY"], FAKE_VESK_BINARY) << "other variables pass unchanged";
    EXPECT_EQ(r["stdin"], "eof");
    EXPECT_EQ(r["file.settings"], settings_for(FAKE_VESK_BINARY));
    EXPECT_EQ(r["cwd"], (invocation.in_repo ? home / "repo" : home).string());
    EXPECT_EQ(r["qel_exists"], invocation.qel_exists ? "yes" : "no");
  }
}

// The tool's per-user folders and its temporary folder lie in its sandbox,
// whatever the suite's own are (its TMPDIR is where the sandboxes are made):
// nothing the tool writes through them reaches the developer's files. The
// temporary folder exists, so a tool can use it, under each name tools read;
// the runtime folder is the tool's alone, as the session's own is.
TEST_F(InvocationContract, PerUserAndTemporaryFoldersLieInTheSandbox) {
  for (const Invocation& invocation : invocations()) {
    SCOPED_TRACE(invocation.kind);
    Record r = record(invocation.kind);
    const fs::path home = r["env.HOME"];
    EXPECT_EQ(r["env.XDG_CONFIG_HOME"], (home / ".config").string());
    EXPECT_EQ(r["env.XDG_DATA_HOME"], (home / ".local/share").string());
    EXPECT_EQ(r["env.XDG_STATE_HOME"], (home / ".local/state").string());
    EXPECT_EQ(r["env.XDG_CACHE_HOME"], (home / ".cache").string());
    EXPECT_EQ(r["env.TMPDIR"], (home / ".tmp").string());
    EXPECT_EQ(r["env.TMP"], (home / ".tmp").string());
    EXPECT_EQ(r["env.TEMP"], (home / ".tmp").string());
    EXPECT_EQ(r["tmpdir_is_directory"], "yes");
    EXPECT_EQ(r["env.XDG_RUNTIME_DIR"], (home / ".tmp").string());
    EXPECT_EQ(r["runtime_dir_mode"], std::to_string(0700));
  }
}

// Only the cases that seed a file hand one to the tool.
TEST_F(InvocationContract, FixturesOnlyWhereSeeded) {
  for (const Invocation& invocation : invocations()) {
    SCOPED_TRACE(invocation.kind);
    const Record r = record(invocation.kind);
    const bool registered = invocation.kind == "pick_auto" || invocation.kind == "pick_pick" ||
                            invocation.kind == "pick_all_live";
    EXPECT_EQ(r.count("file.registry"), registered ? 1u : 0u);
    EXPECT_EQ(r.count("file.info"), invocation.kind == "pick_all_live" ? 1u : 0u);
    EXPECT_EQ(r.count("file.context"), invocation.kind == "psyche_download_exists" ? 1u : 0u);
  }
}

// The one-agent registry is exactly the 93 bytes, in both cases that use it.
TEST_F(InvocationContract, OneAgentRegistryIsExact) {
  ASSERT_EQ(kOneAgentRegistry.size(), 93u);
  EXPECT_EQ(record("pick_auto")["file.registry"], kOneAgentRegistry);
  EXPECT_EQ(record("pick_all_live")["file.registry"], kOneAgentRegistry);
}

// The three-agent registry: alphabetical entries, UTC second-precision
// timestamps 5 days, 3 hours and 1 day before one reading of the clock.
TEST_F(InvocationContract, ThreeAgentRegistryIsRelativeToNow) {
  Record r = record("pick_pick");
  const std::string& text = r["file.registry"];
  const std::string pieces[] = {R"({"version":2,"ids":[{"id":"deployah","last_active":")",
                                R"("},{"id":"doyle","last_active":")",
                                R"("},{"id":"todlando","last_active":")",
                                R"("}],"last_used":"doyle"})"};
  std::vector<std::int64_t> times;
  std::size_t at = 0;
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(text.compare(at, pieces[i].size(), pieces[i]), 0) << "piece " << i << " of " << text;
    at += pieces[i].size();
    if (i == 3) break;
    const auto seconds = parse_utc(text.substr(at, 20));
    ASSERT_TRUE(seconds.has_value()) << "not a UTC second: " << text.substr(at, 20);
    times.push_back(*seconds);
    at += 20;
  }
  EXPECT_EQ(at, text.size());
  const std::int64_t five_days = times[0], three_hours = times[1], one_day = times[2];
  EXPECT_EQ(three_hours - one_day, 21 * 3600) << "all from one reading of the clock";
  EXPECT_EQ(three_hours - five_days, (4 * 24 + 21) * 3600);
  const std::int64_t fake_now = std::stoll(r["now"]);
  EXPECT_GE(fake_now - 3 * 3600 - three_hours, 0) << "fraction rounded up, or not UTC";
  EXPECT_LE(fake_now - 3 * 3600 - three_hours, 60) << "not 3 hours before now, or not UTC";
}

// The running-instance record names the suite's own process (the fake's
// parent) as a JSON number; `ready` is empty and written first.
TEST_F(InvocationContract, RunningInstanceRecordNamesTheSuite) {
  Record r = record("pick_all_live");
  EXPECT_EQ(
      r["file.info"],
      R"({"vesk_id":"doyle","started":"2026-05-10T14:00:00Z","mode":"test","pid":)" + r["ppid"] +
          R"(,"session_id":"sess-1","state":"live","parent_pid":null,"parent_id":null,"agent_id":null,"cwd":null})");
  ASSERT_EQ(r.count("file.ready"), 1u);
  EXPECT_EQ(r["file.ready"], "");
  EXPECT_LE(std::stoll(r["mtime.ready"]), std::stoll(r["mtime.info"]));
}

/// Descriptor -> what it is, from a record's "fds" lines "<fd> <target>".
std::map<int, std::string> descriptors(const std::string& lines) {
  std::map<int, std::string> out;
  for (std::size_t start = 0; start < lines.size();) {
    std::size_t end = lines.find('\n', start);
    if (end == std::string::npos) end = lines.size();
    const std::string line = lines.substr(start, end - start);
    const std::size_t space = line.find(' ');
    if (space != std::string::npos) out[std::stoi(line.substr(0, space))] = line.substr(space + 1);
    start = end + 1;
  }
  return out;
}

// No tool holds a further end of any tool's standard streams: a leaked
// write end of its own stdin would keep a reading tool waiting for ever,
// and one of another case's stdout would keep that case reading. Whatever
// else the suite itself inherited may pass through.
TEST_F(InvocationContract, NoToolHoldsAnotherEndOfTheStreams) {
  std::map<std::string, std::string> stream_owner;  // pipe -> "<kind> fd <n>"
  std::map<std::string, std::map<int, std::string>> open;
  for (const Invocation& invocation : invocations()) {
    open[invocation.kind] = descriptors(record(invocation.kind)["fds"]);
    for (int fd = 0; fd <= 2; ++fd) {
      const auto stream = open[invocation.kind].find(fd);
      ASSERT_NE(stream, open[invocation.kind].end()) << invocation.kind << " has no fd " << fd;
      EXPECT_EQ(stream->second.rfind("pipe:", 0), 0u) << invocation.kind << " fd " << fd;
      stream_owner[stream->second] = invocation.kind + " fd " + std::to_string(fd);
    }
  }
  for (const auto& [kind, fds] : open) {
    for (const auto& [fd, target] : fds) {
      const auto owner = stream_owner.find(target);
      if (fd > 2 && owner != stream_owner.end()) {
        ADD_FAILURE() << kind << " holds fd " << fd << ", " << target << ", the pipe of "
                      << owner->second;
      }
    }
  }
}

// The download case seeds exactly "test context", with no line end.
TEST_F(InvocationContract, SavedContextFixtureIsExact) {
  EXPECT_EQ(record("psyche_download_exists")["file.context"], "test context");
}

// Several runs at 16 threads: every tool starts with descriptors 0, 1 and 2
// and nothing else, whatever files other cases have open as it starts, and
// even with a descriptor that this test leaves open to be inherited.
TEST(DescriptorIsolation, ToolInheritsOnlyTheStandardStreams) {
  const int inheritable = ::open("/dev/null", O_RDONLY);  // no O_CLOEXEC, on purpose
  ASSERT_GE(inheritable, 3);
  for (int round = 0; round < 4; ++round) {
    const ScenarioFolders folders;
    const SuiteRun run = run_suite({.arguments = {"--test-threads", "16"}}, folders);
    ASSERT_FALSE(run.timed_out());
    EXPECT_EQ(run.exit_code, 0) << run.stdout_bytes;
    for (const Invocation& invocation : invocations()) {
      const auto record = folders.record_of(invocation.kind);
      ASSERT_TRUE(record.has_value()) << invocation.kind;
      const std::map<int, std::string> open = descriptors(record->at("fds"));
      std::vector<int> numbers;
      for (const auto& [fd, target] : open) numbers.push_back(fd);
      EXPECT_EQ(numbers, (std::vector<int>{0, 1, 2}))
          << "round " << round << ", " << invocation.kind << ":\n"
          << record->at("fds");
    }
  }
  ::close(inheritable);
}

}  // namespace
}  // namespace golden_live_faults
