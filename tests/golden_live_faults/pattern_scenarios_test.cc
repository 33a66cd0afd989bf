// Golden files that say what may vary, run as a black box with the
// stand-in: a sandbox path, the run's instants, the suite's process id and
// redactions pass run after run; a mismatch names the golden line; what
// --pending and --bless write keeps the patterns; a file that opts in to
// nothing stays byte-exact; a wrong pattern stops the run before any case.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "case_file_project.h"
#include "suite_run.h"

namespace golden_live_faults {
namespace {

namespace fs = std::filesystem;

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

const std::string kContextFile = ".qel/psyches/tracked/agents/testid/live_context.md";

// Four cases whose output differs on every run: a path in the sandbox, a
// time the tool makes, and a fixture that holds the run's time and pid.
const std::map<std::string, std::string> kVaryingCases = {
    {"saved.toml",
     "args = [\"context-save\", \"testid\", \"inline-summary\"]\n"
     "redactions = true\nexit = 0\nstderr = { golden = true }\n"},
    {"due.toml",
     "args = [\"pulse-wait\", \"60\"]\nredactions = true\nexit = 0\n"
     "stdout = { golden = true, contains = [\"due at [STAMP]\"] }\n"},
    {"download.toml",
     "args = [\"psyche-download\", \"testid\"]\nredactions = true\nexit = 0\n"
     "stdout = { golden = true, equals = \"saved at [NOW] by [PID]\\n...\\n\","
     " not_contains = [\"by [PID] and\"] }\n"
     "[redact]\nWORD = 'tw[a-z]'\n"
     "[[fixture]]\npath = \"" +
         kContextFile + "\"\ntext = \"saved at ${now} by ${pid}\\nline [X] two\\n\"\n"},
    {"marked.toml", "args = [\"pulse-wait\", \"61\"]\nexit = 0\nstdout = { golden = true }\n"},
};

const std::map<std::string, std::string> kVaryingGoldens = {
    {"saved.stderr",
     "Saved the context of testid (14 bytes) to '[SANDBOX]/" + kContextFile + "'.\n"},
    {"due.stdout", "next pulse due at [..]\n"},
    {"download.stdout", "saved at [NOW] by [PID]\nline [[X]] [WORD]\n"},
    {"marked.stdout", "#golden_live patterns\nnext pulse due at [STAMP]\n"},
    {"redactions.toml", "[redact]\nSTAMP = '\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ'\n"},
};

fs::path varying_project(const ScenarioFolders& folders,
                         const std::map<std::string, std::string>& goldens) {
  const fs::path root = scratch_root(folders, kVaryingCases);
  for (const auto& [name, text] : goldens) write_text(root / "tests/golden/live" / name, text);
  return root;
}

SuiteRun run_in(const fs::path& root, const ScenarioFolders& folders,
                std::vector<std::string> more = {}) {
  std::vector<std::string> arguments = {"--project-root", root.string()};
  arguments.insert(arguments.end(), more.begin(), more.end());
  return run_suite({.arguments = arguments, .vesk_binary = VESK_STANDIN_BINARY}, folders);
}

std::map<std::string, std::string> golden_texts(const fs::path& root) {
  std::map<std::string, std::string> texts;
  for (const fs::directory_entry& entry : fs::directory_iterator(root / "tests/golden/live")) {
    if (entry.is_regular_file()) texts[entry.path().filename().string()] = file_contents(entry);
  }
  return texts;
}

// Output that differs on every run matches the same golden files a second
// later, and the run writes nothing into the golden folder.
TEST(GoldenPatterns, VaryingOutputPassesRunAfterRun) {
  const ScenarioFolders folders;
  const fs::path root = varying_project(folders, kVaryingGoldens);
  const auto before = golden_texts(root);
  for (int run_number = 0; run_number < 2; ++run_number) {
    if (run_number > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    const SuiteRun run = run_in(root, folders);
    EXPECT_EQ(run.exit_code, 0) << run.stdout_bytes << run.stderr_bytes;
    EXPECT_EQ(run.report.passed, case_count() + kVaryingCases.size()) << run.stdout_bytes;
  }
  EXPECT_EQ(golden_texts(root), before);
}

// A mismatch says which golden line did not match and what the tool printed
// there, after the texts every failure has; the .new that --pending writes
// and the file --bless rewrites keep each pattern that still matches, and
// once accepted the case passes.
TEST(GoldenPatterns, MismatchNamesTheLineAndRewritesKeepPatterns) {
  std::map<std::string, std::string> goldens = kVaryingGoldens;
  goldens["download.stdout"] = "saved at [NOW] by [PID]\nline [[X]] three\n";
  goldens["marked.stdout"] = "#golden_live patterns\nnext pulse due at [STAMP]\nextra\n";
  const std::map<std::string, std::string> renewed = {
      {"download.stdout", "saved at [NOW] by [PID]\nline [[X]] two\n"},
      {"marked.stdout", "#golden_live patterns\nnext pulse due at [STAMP]\n"},
  };
  const std::map<std::string, std::string> expected_lines = {
      {"download",
       "\n  compared: stdout of the tool"
       "\n  golden file: tests/golden/live/download.stdout (--bless rewrites it)"
       "\n  line 2 of tests/golden/live/download.stdout did not match: \"line [[X]] three\""
       "\n  the tool printed there, its line 2: \"line [X] two\""},
      {"marked",
       "\n  golden file: tests/golden/live/marked.stdout (--bless rewrites it)"
       "\n  line 3 of tests/golden/live/marked.stdout did not match: \"extra\""
       "\n  the tool printed there: nothing, its output ends after line 1"},
  };
  for (const char* mode : {"--pending", "--bless"}) {
    SCOPED_TRACE(mode);
    const ScenarioFolders folders;
    const fs::path root = varying_project(folders, goldens);
    const fs::path golden = root / "tests/golden/live";
    const SuiteRun run = run_in(root, folders, {mode});
    if (std::string(mode) == "--pending") {
      EXPECT_EQ(run.exit_code, 1) << run.stdout_bytes << run.stderr_bytes;
      for (const auto& [name, lines] : expected_lines) {
        ASSERT_TRUE(run.report.messages.count(name)) << run.stdout_bytes;
        const std::string& message = run.report.messages.at(name);
        EXPECT_EQ(message.rfind("assertion `left == right` failed", 0), 0u) << message;
        EXPECT_TRUE(
            contains(message, lines + "\n  pending: tests/golden/live/" + name + ".stdout.new"))
            << message;
      }
      for (const auto& [name, text] : renewed) {
        EXPECT_EQ(file_contents(golden / (name + ".new")), text) << name;
        EXPECT_EQ(file_contents(golden / name), goldens.at(name)) << name;
        fs::rename(golden / (name + ".new"), golden / name);
      }
    } else {
      EXPECT_EQ(run.exit_code, 0) << run.stdout_bytes << run.stderr_bytes;
      EXPECT_TRUE(contains(run.stdout_text(), "blessed tests/golden/live/download.stdout ("))
          << run.stdout_bytes;
      EXPECT_TRUE(contains(run.stdout_text(), "  stdout +0 \u22121 lines")) << run.stdout_bytes;
      for (const auto& [name, text] : renewed) EXPECT_EQ(file_contents(golden / name), text);
    }
    const SuiteRun after = run_in(root, folders);
    EXPECT_EQ(after.exit_code, 0) << after.stdout_bytes;
  }
}

// A case file of redactions = true whose golden file does not exist yet:
// --bless makes one that names the sandbox home, the run's instant and the
// suite's process id and escapes brackets, so that the next run passes,
// sealed (where the tool sees that id as 1) and not (where it changes).
TEST(GoldenPatterns, BlessCreatesAFileThatMatchesNextTime) {
  for (const std::vector<std::string>& seal :
       {std::vector<std::string>{}, std::vector<std::string>{"--seal", "off"}}) {
    SCOPED_TRACE(seal.empty() ? "sealed" : "--seal off");
    const ScenarioFolders folders;
    std::map<std::string, std::string> goldens = kVaryingGoldens;
    goldens.erase("saved.stderr");
    goldens.erase("download.stdout");
    const fs::path root = varying_project(folders, goldens);
    const auto with_seal = [&](std::initializer_list<std::string> words) {
      std::vector<std::string> all = seal;
      all.insert(all.end(), words);
      return all;
    };
    const SuiteRun blessed = run_in(root, folders, with_seal({"--bless", "saved", "download"}));
    EXPECT_EQ(blessed.exit_code, 0) << blessed.stdout_bytes << blessed.stderr_bytes;
    EXPECT_EQ(file_contents(root / "tests/golden/live/saved.stderr"),
              kVaryingGoldens.at("saved.stderr"));
    const std::string download = file_contents(root / "tests/golden/live/download.stdout");
    EXPECT_TRUE(contains(download, "\nline [[X]] two\n")) << download;
    if (!seal.empty()) {
      EXPECT_TRUE(contains(download, " by [PID]\n")) << download;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    const SuiteRun again = run_in(root, folders, with_seal({"saved", "download"}));
    EXPECT_EQ(again.exit_code, 0) << again.stdout_bytes;
  }
}

// Golden files and case-file texts that do not opt in mean what they
// always meant: brackets are text, compared byte for byte.
TEST(GoldenPatterns, WithoutOptingInBracketsAreText) {
  const ScenarioFolders folders;
  const fs::path root =
      scratch_root(folders, {{"plain.toml",
                              "args = [\"pulse-wait\", \"60\"]\nexit = 0\n"
                              "stdout = { equals = \"next pulse due at [..]\\n\" }\n"}});
  write_text(root / "tests/golden/live/list_empty.stdout", "[..]\n");
  const SuiteRun run = run_in(root, folders);
  EXPECT_EQ(run.exit_code, 1) << run.stdout_bytes << run.stderr_bytes;
  EXPECT_EQ(run.report.failed, 2u) << run.stdout_bytes;
  for (const char* name : {"golden_list_empty", "plain"}) {
    ASSERT_TRUE(run.report.messages.count(name)) << run.stdout_bytes;
    EXPECT_FALSE(contains(run.report.messages.at(name), "did not match"))
        << run.report.messages.at(name);
  }
}

// What the suite refuses before any case runs: each error names the file
// and its line, and the run exits 2 having started no tool.
TEST(GoldenPatterns, WrongPatternsStopTheRunBeforeAnyCase) {
  const struct {
    const char* what;
    std::map<std::string, std::string> goldens;
    std::map<std::string, std::string> cases;
    std::string error;  ///< after "error: <project root>/tests/golden/live/"
  } rows[] = {
      {"an unknown name in a marked file",
       {{"marked.stdout", "#golden_live patterns\nok\nnext [STMAP]\n"}},
       {},
       "marked.stdout:3: unknown pattern [STMAP]"},
      {"an unknown name in a file a case of redactions reads",
       {{"due.stdout", "due [WORD]\n"}},
       {},
       "due.stdout:1: unknown pattern [WORD]"},
      {"two ... lines in a row",
       {{"saved.stderr", "Saved\n...\n...\n"}},
       {},
       "saved.stderr:3: a '...' line right after another"},
      {"an invalid shared expression",
       {{"redactions.toml", "[redact]\nSTAMP = '\\\\d+'\nBAD = '(['\n"}},
       {},
       "redactions.toml:3: the redaction BAD = '([' is no valid regular expression (ECMAScript)"},
      {"an invalid expression of a case",
       {},
       {{"download.toml", "args = [\"list\"]\nredactions = true\n[redact]\nWORD = 'a{'\n"}},
       "cases/download.toml:4:8: the redaction WORD = 'a{' is no valid regular expression"},
      {"an unknown name in contains",
       {},
       {{"due.toml",
         "args = [\"list\"]\nredactions = true\nstdout = { contains = [\"[STAMPS]\"] }\n"}},
       "cases/due.toml:3:24: 'contains', its line 1: unknown pattern [STAMPS]"},
      {"[redact] without redactions",
       {},
       {{"due.toml", "args = [\"list\"]\n[redact]\nX = 'a'\n"}},
       "cases/due.toml:2:1: [redact] needs redactions = true"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const ScenarioFolders folders;
    std::map<std::string, std::string> goldens = kVaryingGoldens;
    for (const auto& [name, text] : row.goldens) goldens[name] = text;
    const fs::path root = varying_project(folders, goldens);
    for (const auto& [name, text] : row.cases) {
      write_text(root / "tests/golden/live/cases" / name, text);
    }
    const SuiteRun run = run_in(root, folders);
    EXPECT_EQ(run.exit_code, 2) << run.stdout_bytes << run.stderr_bytes;
    EXPECT_TRUE(contains(run.stderr_text(),
                         "error: " + (root / "tests/golden/live").string() + "/" + row.error))
        << run.stderr_bytes;
    EXPECT_FALSE(contains(run.stdout_text(), "running ")) << run.stdout_bytes;
  }
}

}  // namespace
}  // namespace golden_live_faults
