#include "process/command.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "harness/failure.h"
#include "process/live_command.h"
#include "system/tool_location.h"
#include "unit_support/scratch.h"

namespace golden_live {
namespace {

using Overrides = std::vector<std::pair<std::string, std::string>>;

// live_command prepares exactly the tool, `live` and the three home variables.
TEST(LiveCommand, PreparesTheSandboxInvocation) {
  const std::filesystem::path home = "/tmp/golden_live-abc123";
  const Command command = live_command(home);
  const ProcessSetup& setup = command.setup();
  EXPECT_EQ(setup.program, tool_binary());
  EXPECT_EQ(setup.arguments, std::vector<std::string>{"live"});
  EXPECT_EQ(setup.environment_overrides, (Overrides{{"HOME", "/tmp/golden_live-abc123"},
                                                    {"USERPROFILE", "/tmp/golden_live-abc123"},
                                                    {"QEL_HOME", "/tmp/golden_live-abc123/.qel"}}));
  EXPECT_FALSE(setup.working_directory.has_value());
  EXPECT_FALSE(setup.time_limit.has_value()) << "cases wait without a time limit";
}

// Words are appended one at a time after `live`, and a working directory can be set.
TEST(LiveCommand, CasesAppendWordsAndWorkingDirectory) {
  Command command = live_command("/h");
  command.current_dir("/h/repo").arg("pick-spec").arg("--resolve").arg("../etc/passwd");
  EXPECT_EQ(command.setup().arguments,
            (std::vector<std::string>{"live", "pick-spec", "--resolve", "../etc/passwd"}));
  EXPECT_EQ(command.setup().working_directory, std::filesystem::path("/h/repo"));
}

// Setting a variable twice keeps one entry with the last value.
TEST(CommandEnv, ReplacesRatherThanDuplicates) {
  Command command("/bin/true");
  command.env("HOME", "/a").env("QEL_HOME", "/a/.qel").env("HOME", "/b");
  EXPECT_EQ(command.setup().environment_overrides,
            (Overrides{{"HOME", "/b"}, {"QEL_HOME", "/a/.qel"}}));
}

// The child of a live-style command sees the sandbox variables and runs in its directory.
TEST(CommandRun, ChildSeesSandboxEnvironmentAndDirectory) {
  const SandboxHome home = unit::scratch_directory();
  const std::filesystem::path repo = home.path() / "repo";
  std::filesystem::create_directory(repo);
  Command command(unit::child_program());
  command.env("HOME", home.path().string())
      .env("USERPROFILE", home.path().string())
      .env("QEL_HOME", (home.path() / ".qel").string());

  const common::Expected<ToolRun> environment = Command(command).arg("environ").run();
  ASSERT_TRUE(environment) << environment.error();
  const std::string dump = "\n" + environment->stdout_bytes;
  EXPECT_NE(dump.find("\nHOME=" + home.path().string() + "\n"), std::string::npos) << dump;
  EXPECT_NE(dump.find("\nUSERPROFILE=" + home.path().string() + "\n"), std::string::npos);
  EXPECT_NE(dump.find("\nQEL_HOME=" + (home.path() / ".qel").string() + "\n"), std::string::npos);

  const common::Expected<ToolRun> cwd = command.current_dir(repo).arg("cwd").run();
  ASSERT_TRUE(cwd) << cwd.error();
  EXPECT_EQ(cwd->stdout_bytes, std::filesystem::canonical(repo).string());
}

// A variable set twice, inherited or new, reaches the child once, with the later value.
TEST(CommandRun, LaterOverrideOfAVariableWins) {
  const ToolRun run = run_or_fail(Command(unit::child_program())
                                      .arg("environ")
                                      .env("HOME", "/first")
                                      .env("GOLDEN_LIVE_UNIT_TWICE", "first")
                                      .env("HOME", "/second")
                                      .env("GOLDEN_LIVE_UNIT_TWICE", "second"),
                                  "environ");
  std::vector<std::string> seen;
  for (const std::string_view name : {"HOME=", "GOLDEN_LIVE_UNIT_TWICE="}) {
    for (std::size_t at = 0, end; (end = run.stdout_bytes.find('\n', at)) != std::string::npos;
         at = end + 1) {
      const std::string line = run.stdout_bytes.substr(at, end - at);
      if (line.rfind(name, 0) == 0) seen.push_back(line);
    }
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"HOME=/second", "GOLDEN_LIVE_UNIT_TWICE=second"}));
}

// args() appends every word of a list or a table, in order, after those already given.
TEST(CommandArgs, AppendsEachWordInOrder) {
  const std::vector<std::string> words = {"pick-spec", "", "two words"};
  Command command("/bin/true");
  command.arg("live").args(words).args({"--resolve", "x"});
  EXPECT_EQ(command.setup().arguments,
            (std::vector<std::string>{"live", "pick-spec", "", "two words", "--resolve", "x"}));
}

// timeout() sets the limit that the platform half enforces; without it there is none.
TEST(CommandTimeout, SetsTheTimeLimit) {
  EXPECT_FALSE(Command("/bin/true").setup().time_limit.has_value());
  EXPECT_EQ(Command("/bin/true").timeout(std::chrono::milliseconds(1500)).setup().time_limit,
            std::chrono::milliseconds(1500));
}

// run_or_fail turns a start error into "<case text>: <error>".
TEST(RunOrFail, StartErrorBecomesTheCaseFailure) {
  try {
    run_or_fail(Command("/nonexistent/golden_live/vesk").arg("live"), "context-save failed");
    FAIL() << "no failure";
  } catch (const harness::Failure& failure) {
    EXPECT_EQ(failure.message().rfind("context-save failed: posix_spawn: ", 0), 0u)
        << failure.message();
  }
  try {
    run_or_fail(Command(""), "fork");
    FAIL() << "no failure";
  } catch (const harness::Failure& failure) {
    EXPECT_EQ(failure.message().rfind("fork: posix_spawn: ", 0), 0u) << failure.message();
  }
}

// A signal gives actual exit code -1; invalid output stays raw in bytes and U+FFFD in text.
TEST(ToolRunReadings, ExitCodeAndDecodedText) {
  const ToolRun killed =
      run_or_fail(Command(unit::child_program()).arg("raise").arg("KILL"), "run failed");
  EXPECT_FALSE(killed.exit_code.has_value());
  EXPECT_EQ(killed.actual_exit_code(), -1);

  const ToolRun invalid = run_or_fail(
      Command(unit::child_program()).arg("write-hex").arg("6f6bff0d0ae282"), "run failed");
  EXPECT_EQ(invalid.actual_exit_code(), 0);
  EXPECT_EQ(invalid.stdout_bytes, "ok\xFF\r\n\xE2\x82");
  EXPECT_EQ(invalid.stdout_text(), "ok\xEF\xBF\xBD\r\n\xEF\xBF\xBD");
  EXPECT_EQ(invalid.stderr_text(), "");
}

}  // namespace
}  // namespace golden_live
