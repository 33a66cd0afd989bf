// Saved-context subcommands end to end: round trips, refusals, and ids that are not plain.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sandbox.h"

namespace vesk_test {
namespace {

// Text saved with context-save comes back unchanged from psyche-download, bytes included.
TEST(ContextRoundTrip, SaveThenDownloadReturnsTheSameText) {
  Sandbox sandbox;
  const std::string text = "line one\nline \"two\" with ümlaut\n\ttabbed";
  ASSERT_EQ(sandbox.live({"context-save", "agent-1", text}).exit_code, 0);
  const ToolRun run = sandbox.live({"psyche-download", "agent-1"});
  EXPECT_EQ(run.exit_code, 0) << run.stderr_bytes;
  EXPECT_EQ(run.stdout_bytes, text);
}

// A second save replaces the first.
TEST(ContextRoundTrip, SecondSaveReplacesFirst) {
  Sandbox sandbox;
  ASSERT_EQ(sandbox.live({"context-save", "a", "old"}).exit_code, 0);
  ASSERT_EQ(sandbox.live({"context-save", "a", "new"}).exit_code, 0);
  EXPECT_EQ(sandbox.live({"psyche-download", "a"}).stdout_bytes, "new");
}

// Fork copies the context; both agents then download it, and the source keeps it.
TEST(ContextRoundTrip, SaveForkDownloadGivesContextToBoth) {
  Sandbox sandbox;
  ASSERT_EQ(sandbox.live({"context-save", "src", "shared memory"}).exit_code, 0);
  const ToolRun fork = sandbox.live({"fork", "src", "copy"});
  ASSERT_EQ(fork.exit_code, 0) << fork.stderr_bytes;
  EXPECT_EQ(sandbox.live({"psyche-download", "copy"}).stdout_bytes, "shared memory");
  EXPECT_EQ(sandbox.live({"psyche-download", "src"}).stdout_bytes, "shared memory");
}

// After clear-psyche the context is gone: download fails with NO-CONTEXT, and it is unlisted.
TEST(ContextRoundTrip, SaveClearDownloadFails) {
  Sandbox sandbox;
  ASSERT_EQ(sandbox.live({"context-save", "temp", "soon gone"}).exit_code, 0);
  const ToolRun clear = sandbox.live({"clear-psyche", "temp"});
  EXPECT_EQ(clear.exit_code, 0);
  EXPECT_NE(clear.stderr_bytes.find("Cleared"), std::string::npos) << clear.stderr_bytes;
  EXPECT_FALSE(std::filesystem::exists(sandbox.context_file("temp")));

  const ToolRun download = sandbox.live({"psyche-download", "temp"});
  EXPECT_EQ(download.exit_code, 1);
  EXPECT_NE(download.stderr_bytes.find("NO-CONTEXT:temp"), std::string::npos)
      << download.stderr_bytes;
  EXPECT_EQ(sandbox.live({"list-psyches"}).stdout_bytes, "");
}

// Clearing what is not there says so and still succeeds: the wanted state already holds.
TEST(ClearPsyche, NothingSavedSaysSo) {
  Sandbox sandbox;
  const ToolRun run = sandbox.live({"clear-psyche", "testid"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(run.stderr_bytes.find("NO-CONTEXT:testid"), std::string::npos) << run.stderr_bytes;
  EXPECT_NE(run.stderr_bytes.find("nothing to clear"), std::string::npos) << run.stderr_bytes;
}

// list-psyches prints every agent with saved context, sorted, one a line; odd folders skipped.
TEST(ListPsyches, ListsSavedAgentsSorted) {
  Sandbox sandbox;
  sandbox.save_context("zeta", "z");
  sandbox.save_context("alpha", "a");
  write_file(sandbox.qel() / "psyches" / "tracked" / "agents" / "no-file" / "other.md", "x");
  write_file(sandbox.qel() / "psyches" / "tracked" / "agents" / "bad name" / "live_context.md",
             "x");
  const ToolRun run = sandbox.live({"list-psyches"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.stdout_bytes, "alpha\nzeta\n");
  EXPECT_EQ(run.stderr_bytes.find("No psyche agents."), std::string::npos);
}

// fork refuses to overwrite a new id that already has context, and to fork an agent into itself.
TEST(Fork, RefusesExistingTargetAndSelf) {
  Sandbox sandbox;
  sandbox.save_context("src", "source text");
  sandbox.save_context("taken", "keep me");

  const ToolRun taken = sandbox.live({"fork", "src", "taken"});
  EXPECT_EQ(taken.exit_code, 1);
  EXPECT_NE(taken.stderr_bytes.find("NEW_HAS_CONTEXT:taken"), std::string::npos)
      << taken.stderr_bytes;
  EXPECT_EQ(file_contents(sandbox.context_file("taken")), "keep me");

  const ToolRun self = sandbox.live({"fork", "src", "src"});
  EXPECT_EQ(self.exit_code, 1);
  EXPECT_NE(self.stderr_bytes.find("SAME_ID:src"), std::string::npos) << self.stderr_bytes;
}

// An empty summary is refused as a command-line mistake; nothing is written.
TEST(ContextSave, RefusesEmptySummary) {
  Sandbox sandbox;
  const ToolRun run = sandbox.live({"context-save", "a", ""});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_FALSE(std::filesystem::exists(sandbox.context_file("a")));
}

struct BadIdCommand {
  const char* name;
  std::vector<std::string> args_before_id;
  std::vector<std::string> args_after_id;
  const char* tag;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const BadIdCommand& c, std::ostream* os) { *os << c.name; }

class BadIdTest : public testing::TestWithParam<BadIdCommand> {};

// Every subcommand that takes an id refuses ids that are not plain, before touching any path.
TEST_P(BadIdTest, RefusedWithTagAndNothingWritten) {
  const BadIdCommand& c = GetParam();
  for (const std::string bad : {"../etc/passwd", "..", ".", "a/b", "a\\b", "", "with space",
                                "caf\xc3\xa9", "/abs", "x\ny"}) {
    SCOPED_TRACE("id: " + bad);
    Sandbox sandbox;
    std::vector<std::string> args = c.args_before_id;
    args.push_back(bad);
    args.insert(args.end(), c.args_after_id.begin(), c.args_after_id.end());

    const ToolRun run = sandbox.live(args);

    EXPECT_EQ(run.exit_code, 1) << run.stderr_bytes;
    EXPECT_NE(run.stderr_bytes.find(c.tag), std::string::npos) << run.stderr_bytes;
    EXPECT_EQ(run.stdout_bytes, "");
    EXPECT_FALSE(std::filesystem::exists(sandbox.qel()));
  }
}

INSTANTIATE_TEST_SUITE_P(
    EveryIdArgument, BadIdTest,
    testing::Values(BadIdCommand{"PsycheDownload", {"psyche-download"}, {}, "INVALID_ID:"},
                    BadIdCommand{"ClearPsyche", {"clear-psyche"}, {}, "INVALID_ID:"},
                    BadIdCommand{"ContextSave", {"context-save"}, {"summary"}, "INVALID_ID:"},
                    BadIdCommand{"ForkSource", {"fork"}, {"new-id"}, "INVALID_SRC:"},
                    BadIdCommand{"ForkNew", {"fork", "src"}, {}, "INVALID_NEW:"}),
    [](const testing::TestParamInfo<BadIdCommand>& param_info) {
      return std::string(param_info.param.name);
    });

// A path id cannot reach a file outside the agents folder, even when one is there to find.
TEST(BadIds, PathIdDoesNotReadNeighbouringFile) {
  Sandbox sandbox;
  write_file(sandbox.qel() / "psyches" / "tracked" / "live_context.md", "secret");
  const ToolRun run = sandbox.live({"psyche-download", "../"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.stdout_bytes.find("secret"), std::string::npos);
}

// A control character in a bad id is shown escaped, never passed to the terminal raw.
TEST(BadIds, ControlCharactersAreEscapedInMessages) {
  Sandbox sandbox;
  const ToolRun run = sandbox.live({"psyche-download", "a\x1b[31mb"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.stderr_bytes.find('\x1b'), std::string::npos) << run.stderr_bytes;
  EXPECT_NE(run.stderr_bytes.find("INVALID_ID:a\\x1b[31mb"), std::string::npos) << run.stderr_bytes;
}

}  // namespace
}  // namespace vesk_test
