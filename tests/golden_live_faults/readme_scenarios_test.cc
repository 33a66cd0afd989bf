// The README as a new user follows it: its complete case file runs as
// written, and its synopsis is the program's own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "process/command.h"
#include "suite_run.h"

namespace golden_live_faults {
namespace {

namespace fs = std::filesystem;

const std::string& readme() {
  static const std::string text = file_contents(PROJECT_README);
  return text;
}

// The complete case file of the README, taken from it as it stands: it is
// valid, and against the stand-in a run with --bless writes its golden
// files and passes, as the README says, and a plain run then passes too.
TEST(Readme, CompleteCaseFileRunsAsWritten) {
  static const std::regex opening(
      "A complete example, `tests/golden/live/cases/([a-z0-9_-]+)\\.toml`:\n\n```toml\n");
  std::smatch found;
  ASSERT_TRUE(std::regex_search(readme(), found, opening)) << "the README has no complete example";
  const std::string name = found[1];
  const std::size_t begin = static_cast<std::size_t>(found.position(0) + found.length(0));
  const std::size_t end = readme().find("\n```\n", begin);
  ASSERT_NE(end, std::string::npos) << "the example's block has no end";
  const ScenarioFolders folders;
  const fs::path root = folders.root() / "project";
  const fs::path cases = root / "tests/golden/live/cases";
  fs::create_directories(cases);
  std::ofstream(cases / (name + ".toml"), std::ios::binary)
      << readme().substr(begin, end + 1 - begin);

  for (const bool bless : {true, false}) {
    std::vector<std::string> arguments = {"--project-root", root.string(), "--exact", name};
    if (bless) arguments.push_back("--bless");
    const SuiteRun run =
        run_suite({.arguments = arguments, .vesk_binary = VESK_STANDIN_BINARY}, folders);
    EXPECT_EQ(run.exit_code, 0) << run.stdout_bytes << run.stderr_bytes;
    EXPECT_EQ(run.report.passed, 1u) << run.stdout_bytes;
    EXPECT_EQ(run.report.failed, 0u) << run.stdout_bytes;
  }
  EXPECT_TRUE(fs::exists(root / "tests/golden/live" / (name + ".stdout")));
  EXPECT_TRUE(folders.leftovers_in_tmp().empty());
}

// The synopsis of the README is the usage block of `--help`, word for
// word, but for the indent of "usage: ".
TEST(Readme, SynopsisIsTheProgramsUsage) {
  auto help = golden_live::Command(GOLDEN_LIVE_BINARY).arg("--help").run();
  ASSERT_TRUE(help) << help.error();
  std::string usage(help->stdout_bytes);
  usage = usage.substr(0, usage.find("\n\n"));
  ASSERT_EQ(usage.rfind("usage: ", 0), 0u) << usage;
  usage = std::regex_replace(usage.substr(7), std::regex("\n       "), "\n");
  EXPECT_NE(readme().find("```\n" + usage + "\n```\n"), std::string::npos)
      << "the README's synopsis is not:\n"
      << usage;
}

}  // namespace
}  // namespace golden_live_faults
