// What the golden_live suite relies on from the tool, checked against the built executable and
// the golden files shipped with it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "golden/exit_code_text.h"
#include "sandbox.h"
#include "text/white_space.h"

namespace vesk_test {
namespace {

using nlohmann::json;

// Read as the suite reads it.
int golden_exit_code(const std::string& name) {
  const std::string text = file_contents(golden_dir() / (name + ".exitcode"));
  const common::Expected<std::int32_t> code =
      golden_live::parse_exit_code(golden_live::trim_white_space(text));
  if (!code) {
    ADD_FAILURE() << name << ".exitcode: " << code.error();
    return -1;
  }
  return *code;
}

// The whole of stdout must be one line of JSON, so a consumer can read it line by line.
json one_document(const ToolRun& run) {
  EXPECT_FALSE(run.stdout_bytes.empty());
  EXPECT_EQ(run.stdout_bytes.find('\n'), run.stdout_bytes.size() - 1)
      << "stdout: " << run.stdout_bytes;
  return json::parse(run.stdout_bytes);
}

struct GoldenCase {
  const char* golden;
  std::vector<std::string> args;
  std::optional<std::string> seeded_context;  // saved context of testid before the run
  bool should_fail;                           // the golden code must be non-zero
  const char* stream;                         // "out" or "err": where required_text must be
  const char* required_text;                  // empty when nothing is relied on
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.golden; }

class GoldenCaseTest : public testing::TestWithParam<GoldenCase> {};

// Exit code as the golden file says, and the text the suite looks for on the right stream.
TEST_P(GoldenCaseTest, MatchesGoldenExitCodeAndRequiredText) {
  const GoldenCase& c = GetParam();
  Sandbox sandbox;
  if (c.seeded_context) sandbox.save_context("testid", *c.seeded_context);

  const ToolRun run = sandbox.live(c.args);

  ASSERT_TRUE(run.exit_code.has_value());
  EXPECT_EQ(*run.exit_code, golden_exit_code(c.golden)) << "stderr: " << run.stderr_bytes;
  EXPECT_EQ(*run.exit_code != 0, c.should_fail);
  const golden_live::CapturedBytes& stream =
      std::string(c.stream) == "out" ? run.stdout_bytes : run.stderr_bytes;
  EXPECT_NE(stream.find(c.required_text), std::string::npos)
      << c.stream << " lacks '" << c.required_text << "': " << stream;
}

INSTANTIATE_TEST_SUITE_P(
    EmptyAndSeededHome, GoldenCaseTest,
    testing::Values(
        GoldenCase{"list_empty",
                   {"list"},
                   std::nullopt,
                   false,
                   "err",
                   "No online live agents. Pass --all to include offline."},
        GoldenCase{"list_psyches_empty",
                   {"list-psyches"},
                   std::nullopt,
                   false,
                   "err",
                   "No psyche agents."},
        GoldenCase{"pulse_wait_too_short",
                   {"pulse-wait", "10"},
                   std::nullopt,
                   true,
                   "err",
                   "Minimum pulse period is 60 seconds"},
        GoldenCase{"psyche_download_none",
                   {"psyche-download", "testid"},
                   std::nullopt,
                   true,
                   "err",
                   "NO-CONTEXT:testid"},
        GoldenCase{"clear_psyche_none", {"clear-psyche", "testid"}, std::nullopt, false, "err", ""},
        GoldenCase{"context_save",
                   {"context-save", "testid", "inline-summary"},
                   std::nullopt,
                   false,
                   "err",
                   ""},
        GoldenCase{"psyche_download_exists",
                   {"psyche-download", "testid"},
                   "test context",
                   false,
                   "out",
                   "test context"}),
    [](const testing::TestParamInfo<GoldenCase>& param_info) {
      return std::string(param_info.param.golden);
    });

// list in an empty home prints exactly the golden stdout bytes.
TEST(GoldenFiles, ListEmptyStdoutMatchesByteForByte) {
  Sandbox sandbox;
  const ToolRun run = sandbox.live({"list"});
  EXPECT_EQ(run.stdout_bytes, file_contents(golden_dir() / "list_empty.stdout"));
}

// Every exit-code golden file is one decimal integer and a line end, nothing else.
TEST(GoldenFiles, ExitCodeFilesAreOneIntegerAndALineEnd) {
  for (const char* name :
       {"list_empty", "list_psyches_empty", "pulse_wait_too_short", "psyche_download_none",
        "clear_psyche_none", "context_save", "psyche_download_exists"}) {
    const std::string text = file_contents(golden_dir() / (std::string(name) + ".exitcode"));
    ASSERT_GE(text.size(), 2u) << name;
    EXPECT_EQ(text.back(), '\n') << name;
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
      EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(text[i]))) << name << ": " << text;
    }
  }
}

// An unknown subcommand is a command-line error: exit 2, the word named, usage shown.
TEST(CommandLine, UnknownSubcommandExitsTwoNamingTheWordWithUsage) {
  Sandbox sandbox;
  const ToolRun run = sandbox.live({"foobar"});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_NE(run.stderr_bytes.find("foobar"), std::string::npos) << run.stderr_bytes;
  EXPECT_NE(run.stderr_bytes.find("unrecognized subcommand"), std::string::npos)
      << run.stderr_bytes;
  EXPECT_NE(run.stderr_bytes.find("Usage"), std::string::npos) << run.stderr_bytes;
  EXPECT_EQ(run.stdout_bytes, "");
}

// context-save writes the summary into the saved context file, leaving no temporary behind.
TEST(ContextSave, WritesSummaryIntoContextFileAtomically) {
  Sandbox sandbox;
  const ToolRun run = sandbox.live({"context-save", "testid", "inline-summary"});
  ASSERT_EQ(run.exit_code, 0) << run.stderr_bytes;
  EXPECT_NE(file_contents(sandbox.context_file("testid")).find("inline-summary"),
            std::string::npos);
  std::vector<std::string> entries;
  for (const auto& entry :
       std::filesystem::directory_iterator(sandbox.context_file("testid").parent_path())) {
    entries.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(entries, std::vector<std::string>{"live_context.md"});
}

struct ForkRefusal {
  const char* name;
  const char* source;
  const char* target;
  const char* tag;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const ForkRefusal& c, std::ostream* os) { *os << c.name; }

class ForkRefusalTest : public testing::TestWithParam<ForkRefusal> {};

// fork refuses with exit 1 and a tag naming the offending id.
TEST_P(ForkRefusalTest, ExitsOneWithTag) {
  const ForkRefusal& c = GetParam();
  Sandbox sandbox;
  const ToolRun run = sandbox.live({"fork", c.source, c.target});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.stderr_bytes.find(c.tag), std::string::npos) << run.stderr_bytes;
  EXPECT_FALSE(std::filesystem::exists(sandbox.qel())) << "a refused fork must write nothing";
}

INSTANTIATE_TEST_SUITE_P(
    Fork, ForkRefusalTest,
    testing::Values(ForkRefusal{"NoContext", "ghost-src", "ghost-new", "NO_CONTEXT:ghost-src"},
                    ForkRefusal{"PathAsSource", "../etc/passwd", "safe-new",
                                "INVALID_SRC:../etc/passwd"},
                    ForkRefusal{"PathAsNewId", "ghost-src", "../x", "INVALID_NEW:../x"}),
    [](const testing::TestParamInfo<ForkRefusal>& param_info) {
      return std::string(param_info.param.name);
    });

// No registry: three starters, the bug handler first.
TEST(PickSpec, NoRegistryPromptsForNewAgent) {
  Sandbox sandbox;
  const ToolRun run = sandbox.live({"pick-spec"});
  ASSERT_EQ(run.exit_code, 0) << run.stderr_bytes;
  const json doc = one_document(run);
  EXPECT_EQ(doc["kind"], "prompt-new");
  ASSERT_TRUE(doc["options"].is_array());
  ASSERT_EQ(doc["options"].size(), 3u);
  EXPECT_EQ(doc["options"][0]["label"], "repo-bug-handler");
  for (const auto& option : doc["options"]) {
    EXPECT_TRUE(option["label"].is_string());
    EXPECT_TRUE(option["description"].is_string());
  }
}

// --resolve with a path answers with an error member, still exit 0.
TEST(PickSpec, ResolvePathIdReportsErrorInDocument) {
  Sandbox sandbox;
  const ToolRun run = sandbox.live({"pick-spec", "--resolve", "../etc/passwd"});
  ASSERT_EQ(run.exit_code, 0) << run.stderr_bytes;
  const json doc = one_document(run);
  EXPECT_EQ(doc["kind"], "resolve");
  EXPECT_TRUE(doc["error"].is_string());
}

constexpr const char* kOneAgentRegistry =
    R"({"version":2,"ids":[{"id":"doyle","last_active":"2026-05-10T14:00:00Z"}],)"
    R"("last_used":"doyle"})";

// One registered agent that is not running is picked without asking; no .qel exists at all.
TEST(PickSpec, OneOfflineAgentIsPickedAutomatically) {
  Sandbox sandbox;
  sandbox.write_registry(kOneAgentRegistry);
  const ToolRun run = sandbox.live({"pick-spec"});
  ASSERT_EQ(run.exit_code, 0) << run.stderr_bytes;
  const json doc = one_document(run);
  EXPECT_EQ(doc["kind"], "auto");
  EXPECT_EQ(doc["id"], "doyle");
}

// Several offline agents are offered by recency, not by their order in the file.
TEST(PickSpec, OfflineAgentsAreOfferedMostRecentFirst) {
  Sandbox sandbox;
  sandbox.write_registry(registry_json({{"deployah", timestamp_ago(5 * 86400)},
                                        {"doyle", timestamp_ago(3 * 3600)},
                                        {"todlando", timestamp_ago(86400)}},
                                       "doyle"));
  const ToolRun run = sandbox.live({"pick-spec"});
  ASSERT_EQ(run.exit_code, 0) << run.stderr_bytes;
  const json doc = one_document(run);
  EXPECT_EQ(doc["kind"], "pick");
  ASSERT_EQ(doc["options"].size(), 3u);
  EXPECT_EQ(doc["options"][0]["label"], "doyle");
  EXPECT_EQ(doc["options"][1]["label"], "todlando");
  EXPECT_EQ(doc["options"][2]["label"], "deployah");
  EXPECT_EQ(doc["options"][0]["description"], "last active 3 hours ago");
  EXPECT_EQ(doc["options"][1]["description"], "last active 1 day ago");
  EXPECT_EQ(doc["options"][2]["description"], "last active 5 days ago");
}

// Every registered agent running: offer to fork each, and no body_addendum.
TEST(PickSpec, AllOnlineAgentsOfferForks) {
  Sandbox sandbox;
  sandbox.write_registry(kOneAgentRegistry);
  sandbox.write_instance("doyle", running_instance_record("doyle", ::getpid()));
  const ToolRun run = sandbox.live({"pick-spec"});
  ASSERT_EQ(run.exit_code, 0) << run.stderr_bytes;
  const json doc = one_document(run);
  EXPECT_EQ(doc["kind"], "all-live");
  ASSERT_EQ(doc["options"].size(), 1u);
  EXPECT_EQ(doc["options"][0]["label"], "Fork doyle");
  EXPECT_EQ(doc["options"][0]["description"],
            "live (pid " + std::to_string(::getpid()) + ", since 2026-05-10T14:00:00Z)");
  EXPECT_FALSE(doc.contains("body_addendum"));
}

}  // namespace
}  // namespace vesk_test
