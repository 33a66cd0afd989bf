#include "process/command.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "check/case_context.h"
#include "check/failure.h"
#include "sandbox/live_command.h"
#include "sandbox/rerun_script.h"
#include "sandbox/run_or_fail.h"
#include "sandbox/sandbox_home.h"
#include "system/tool_location.h"
#include "unit_support/scratch.h"

namespace golden_live {
namespace {

using Overrides = std::vector<std::pair<std::string, std::string>>;
using std::chrono::milliseconds;

// live_command prepares exactly the tool, `live`, the three home variables,
// the per-user and temporary folders below the home (the temporary folder
// made, under each of its names; the runtime folder made private), and the
// home as working directory.
TEST(LiveCommand, PreparesTheSandboxInvocation) {
  const TempDirectory scratch = temp_directory_or_fail();
  const std::string home = scratch.path().string();
  const Command command = live_command(scratch.path());
  const ProcessSetup& setup = command.setup();
  EXPECT_EQ(setup.program, tool_binary());
  EXPECT_EQ(setup.arguments, std::vector<std::string>{"live"});
  EXPECT_EQ(setup.environment_overrides, (Overrides{{"HOME", home},
                                                    {"USERPROFILE", home},
                                                    {"QEL_HOME", home + "/.qel"},
                                                    {"XDG_CONFIG_HOME", home + "/.config"},
                                                    {"XDG_DATA_HOME", home + "/.local/share"},
                                                    {"XDG_STATE_HOME", home + "/.local/state"},
                                                    {"XDG_CACHE_HOME", home + "/.cache"},
                                                    {"TMPDIR", home + "/.tmp"},
                                                    {"TMP", home + "/.tmp"},
                                                    {"TEMP", home + "/.tmp"},
                                                    {"XDG_RUNTIME_DIR", home + "/.tmp"}}));
  EXPECT_EQ(std::filesystem::status(home + "/.tmp").permissions(),
            std::filesystem::perms::owner_all);
  EXPECT_FALSE(std::filesystem::exists(home + "/.qel")) << "the tool makes its own QEL home";
  EXPECT_EQ(setup.working_directory, scratch.path());
}

// live_command takes the time limit of the current case's run (none with
// --timeout 0; 600 s outside any run), and is stopped with that run.
TEST(LiveCommand, TakesTheRunsLimitAndStop) {
  using std::chrono::milliseconds;
  const TempDirectory home = temp_directory_or_fail();
  EXPECT_EQ(live_command(home.path()).setup().time_limit, milliseconds(600000));
  for (const std::optional<milliseconds> limit :
       {std::optional(milliseconds(2000)), std::optional<milliseconds>()}) {
    SuiteSettings settings;
    settings.time_limit = limit;
    std::stop_source run_stop;
    CaseContext context(settings, "golden_list_empty", run_stop.get_token());
    const CurrentCaseScope scope(context);
    const Command command = live_command(home.path());
    EXPECT_EQ(command.setup().time_limit, limit);
    EXPECT_FALSE(command.setup().stop.stop_requested());
    run_stop.request_stop();
    EXPECT_TRUE(command.setup().stop.stop_requested());
  }
}

// The run's capture limit reaches the command; under --keep-failed (only)
// what the tool printed is kept beside the case's sandbox home.
TEST(LiveCommand, TakesTheRunsOutputSettings) {
  const TempDirectory home = temp_directory_or_fail();
  EXPECT_EQ(live_command(home.path()).setup().output_limit, std::size_t{64} << 20);

  for (const bool keep_failed : {false, true}) {
    SuiteSettings settings;
    settings.max_output = 4096;
    settings.keep_failed = keep_failed;
    CaseContext context(settings, "unit");
    const CurrentCaseScope scope(context);
    const SandboxHome sandbox = sandbox_home();
    EXPECT_EQ(live_command(sandbox.path()).setup().output_limit, std::size_t{4096});
    const std::optional<KeptEvidence>& evidence = context.evidence();
    ASSERT_EQ(evidence.has_value(), keep_failed);
    if (evidence) {
      EXPECT_EQ(evidence->home, sandbox.path());
    }
  }
}

// A home where the temporary folder cannot be made fails the case, naming it.
TEST(LiveCommand, UnusableHomeFailsTheCase) {
  const TempDirectory scratch = temp_directory_or_fail();
  const std::filesystem::path file = scratch.path() / "a_file";
  std::ofstream(file) << "not a directory";
  try {
    (void)live_command(file);
    FAIL() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_NE(failure.message().find(file.string() + "/.tmp"), std::string::npos)
        << failure.message();
  }
}

// Words are appended one at a time after `live`, and a working directory can be set.
TEST(LiveCommand, CasesAppendWordsAndWorkingDirectory) {
  const TempDirectory scratch = temp_directory_or_fail();
  Command command = live_command(scratch.path());
  command.current_dir(scratch.path() / "repo")
      .arg("pick-spec")
      .arg("--resolve")
      .arg("../etc/passwd");
  EXPECT_EQ(command.setup().arguments,
            (std::vector<std::string>{"live", "pick-spec", "--resolve", "../etc/passwd"}));
  EXPECT_EQ(command.setup().working_directory, scratch.path() / "repo");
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
  const TempDirectory home = temp_directory_or_fail();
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
    for (std::size_t at = 0, end;
         (end = run.stdout_bytes.view().find('\n', at)) != std::string::npos; at = end + 1) {
      const std::string line(run.stdout_bytes.view().substr(at, end - at));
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
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.message().rfind("context-save failed: posix_spawn: ", 0), 0u)
        << failure.message();
  }
  try {
    run_or_fail(Command(""), "fork");
    FAIL() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.message().rfind("fork: posix_spawn: ", 0), 0u) << failure.message();
  }
}

// A run that did not end by itself fails the case with the case's own text,
// why, and what the tool printed so far.
TEST(RunOrFail, UnfinishedRunFailsWithWhyAndTheOutputSoFar) {
  std::stop_source stopped;
  stopped.request_stop();
  const std::pair<Command, std::vector<std::string>> rows[] = {
      {Command(unit::child_program()).args({"sleep", "20000"}).timeout(milliseconds(200)),
       {"list failed: the tool did not finish within the time limit of 0.2 s (--timeout), so it "
        "was killed with every process it started\n  stdout so far: \"\" (0 bytes)\n"
        "  stderr so far: \"\" (0 bytes)"}},
      // The escaped grandchild holds stdout past the grace period and then
      // ends by itself; the child told its pid on stderr.
      {Command(unit::child_program()).args({"escaped-grandchild", "3000", "out"}),
       {"list failed: the tool exited, but 2 s later its stdout was still held open by a process "
        "the tool started; reading stopped there\n  stdout so far: \"\" (0 bytes)\n"
        "  stderr so far: \""}},
      {Command(unit::child_program()).args({"sleep", "20000"}).stop_on(stopped.get_token()),
       {"list failed: the run was stopped, and the tool killed with every process it started"}},
  };
  for (const auto& [command, fragments] : rows) {
    try {
      run_or_fail(command, "list failed");
      ADD_FAILURE() << "no failure: " << fragments.front();
    } catch (const Failure& failure) {
      for (const std::string& fragment : fragments) {
        EXPECT_NE(failure.message().find(fragment), std::string::npos)
            << "missing: " << fragment << "\nin: " << failure.message();
      }
    }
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

#ifndef _WIN32
// Each word comes back from sh exactly as it went in: quotes, spaces, a
// leading dash, `$`, backslashes, a line end, bytes that are not UTF-8.
TEST(ShellQuoted, ShReadsBackEveryWordUnchanged) {
  for (const std::string& word :
       {std::string(""), std::string("plain"), std::string("it's"), std::string("''"),
        std::string("a b\tc"), std::string("-n"), std::string("$HOME `id` $(id) \\ \""),
        std::string("line\nend"), std::string("\xff\xfe")}) {
    const auto run = Command("/bin/sh").arg("-c").arg("printf %s " + shell_quoted(word)).run();
    ASSERT_TRUE(run) << run.error();
    EXPECT_EQ(std::string_view(run->stdout_bytes), word) << shell_quoted(word);
  }
}

// The script goes to the working directory, exports what the case set, and
// execs the program with its words; sh running it shows all three.
TEST(RerunScript, RunsTheProgramAsTheCaseDid) {
  const TempDirectory scratch = temp_directory_or_fail();
  const std::filesystem::path where = scratch.path() / "it's here";
  std::filesystem::create_directory(where);
  ProcessSetup setup;
  setup.program = "/bin/sh";
  setup.arguments = {"-c", "printf '%s|%s|%s' \"$PWD\" \"$GOLDEN_RERUN_PROBE\" \"$0\"", "a b"};
  setup.environment_overrides = {{"GOLDEN_RERUN_PROBE", "x'y z"}};
  setup.working_directory = where;
  const std::filesystem::path script = scratch.path() / "rerun.sh";
  std::ofstream(script, std::ios::binary) << rerun_script(setup, "some_case");
  const auto run = Command("/bin/sh").arg(script.string()).run();
  ASSERT_TRUE(run) << run.error();
  EXPECT_EQ(std::string_view(run->stdout_bytes), where.string() + "|x'y z|a b");
  EXPECT_EQ(run->exit_code, 0) << std::string_view(run->stderr_bytes);
}
#endif

}  // namespace
}  // namespace golden_live
