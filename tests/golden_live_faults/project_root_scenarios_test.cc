// The project whose golden files a run reads, chosen at run time
// (--project-root, GOLDEN_LIVE_PROJECT_ROOT) over a scratch copy of the
// golden folder, and a test engine's time limit (TEST_TIMEOUT).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "suite_run.h"

namespace golden_live_faults {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

/// A project root of its own: a copy of the golden folder, in `folders`.
fs::path scratch_project(const ScenarioFolders& folders) {
  const fs::path root = folders.root() / "project";
  fs::create_directories(root / "tests" / "golden");
  fs::copy(FAULTS_GOLDEN_DIR, root / "tests" / "golden" / "live", fs::copy_options::recursive);
  return root;
}

struct RootChoice {
  std::string name;
  bool by_option = false;  ///< --project-root; else GOLDEN_LIVE_PROJECT_ROOT
};

void PrintTo(const RootChoice& choice, std::ostream* out) { *out << choice.name; }

class ProjectRootTest : public ::testing::TestWithParam<RootChoice> {
 protected:
  SuiteRunSetup setup_for(const fs::path& root, std::vector<std::string> arguments) const {
    SuiteRunSetup setup;
    if (GetParam().by_option) {
      arguments.insert(arguments.begin(), {"--project-root", root.string()});
    } else {
      setup.environment.emplace_back("GOLDEN_LIVE_PROJECT_ROOT", root.string());
    }
    setup.arguments = std::move(arguments);
    return setup;
  }
};

// The golden files come from the chosen root: an edit there fails its case,
// naming the file, and the report names the root; --bless then rewrites the
// scratch copy, never the repository's file, and a plain run passes again.
TEST_P(ProjectRootTest, ReadsAndBlessesTheChosenProject) {
  const ScenarioFolders folders;
  const fs::path root = scratch_project(folders);
  const fs::path scratch_stdout = root / "tests/golden/live/list_empty.stdout";
  const fs::path own_stdout = fs::path(FAULTS_GOLDEN_DIR) / "list_empty.stdout";
  const std::string own_bytes = file_contents(own_stdout);
  { std::ofstream(scratch_stdout, std::ios::binary) << "edited in the scratch project\n"; }

  const SuiteRun edited = run_suite(setup_for(root, {}), folders);
  ASSERT_FALSE(edited.timed_out());
  EXPECT_EQ(edited.exit_code, 1) << edited.stdout_bytes << edited.stderr_bytes;
  EXPECT_EQ(edited.report.failed, 1u) << edited.stdout_bytes;
  EXPECT_EQ(edited.report.outcomes.at("golden_list_empty"), false);
  EXPECT_NE(
      edited.stdout_bytes.find("\nproject root: " + root.string() + " (chosen for this run)\n"),
      std::string::npos)
      << edited.stdout_bytes.substr(0, 400);

  const std::vector<std::string> bless = {"--bless", "--exact", "golden_list_empty"};
  const SuiteRun blessed = run_suite(setup_for(root, bless), folders);
  ASSERT_FALSE(blessed.timed_out());
  EXPECT_EQ(blessed.exit_code, 0) << blessed.stdout_bytes << blessed.stderr_bytes;
  EXPECT_EQ(file_contents(scratch_stdout), own_bytes);
  EXPECT_EQ(file_contents(own_stdout), own_bytes);

  const SuiteRun again = run_suite(setup_for(root, {}), folders);
  EXPECT_EQ(again.exit_code, 0) << again.stdout_bytes;
  EXPECT_TRUE(folders.leftovers_in_tmp().empty());
}

// A root that is not a directory stops the run before any case, naming
// where it came from.
TEST_P(ProjectRootTest, MissingRootIsAUsageError) {
  const ScenarioFolders folders;
  const fs::path missing = folders.root() / "no-such-project";
  const SuiteRun run = run_suite(setup_for(missing, {}), folders);
  ASSERT_FALSE(run.timed_out());
  EXPECT_EQ(run.exit_code, 2) << run.stdout_bytes;
  const std::string source = GetParam().by_option ? "--project-root" : "GOLDEN_LIVE_PROJECT_ROOT";
  EXPECT_EQ(run.stderr_bytes.rfind("error: " + source + ": '" + missing.string() +
                                       "' is not a directory: No such file or directory\n",
                                   0),
            0u)
      << run.stderr_bytes;
  EXPECT_TRUE(fs::is_empty(folders.record())) << "a tool ran";
}

// A suite whose built-in project root is gone, as an installed one run in
// another checkout: unless a root is given, the run and the listing stop
// before any case with one line that names the missing root and both ways
// to give one; given either way, the cases run.
TEST_P(ProjectRootTest, GoneBuiltInRootIsNamedUnlessOneIsGiven) {
  const ScenarioFolders folders;
  const std::string gone = "error: the project root built into golden_live does not exist: " +
                           std::string(ROOTLESS_BUILT_ROOT) +
                           "; name the project to test with --project-root DIR or "
                           "GOLDEN_LIVE_PROJECT_ROOT=DIR\n";
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{}, std::vector<std::string>{"--list"}}) {
    const SuiteRun run =
        run_suite({.arguments = arguments, .suite_binary = GOLDEN_LIVE_ROOTLESS_BINARY}, folders);
    EXPECT_EQ(run.exit_code, 2) << run.stdout_bytes;
    EXPECT_EQ(run.stderr_bytes, gone);
    EXPECT_EQ(run.stdout_bytes, "");
  }
  EXPECT_TRUE(fs::is_empty(folders.record())) << "a tool ran";

  SuiteRunSetup given = setup_for(scratch_project(folders), {});
  given.suite_binary = GOLDEN_LIVE_ROOTLESS_BINARY;
  const SuiteRun run = run_suite(given, folders);
  EXPECT_EQ(run.exit_code, 0) << run.stdout_bytes << run.stderr_bytes;
  EXPECT_EQ(run.report.passed, case_count());
}

INSTANTIATE_TEST_SUITE_P(Choices, ProjectRootTest,
                         ::testing::Values(RootChoice{"option", true},
                                           RootChoice{"variable", false}),
                         [](const ::testing::TestParamInfo<RootChoice>& param) {
                           return param.param.name;
                         });

// The command line wins over the environment: --project-root over
// GOLDEN_LIVE_PROJECT_ROOT (which names a folder that is not there, and so
// would stop the run), and VESK_BINARY over --default-tool (which names a
// tool that is not there, and so would fail every case); the report names
// what the run used.
TEST(Choices, TheCommandLineAndVeskBinaryWinWhereTheySay) {
  const ScenarioFolders folders;
  const fs::path root = scratch_project(folders);
  const fs::path missing = folders.root() / "no-such-thing";
  SuiteRunSetup setup;
  setup.arguments = {"--project-root", root.string(), "--default-tool", missing.string()};
  setup.environment.emplace_back("GOLDEN_LIVE_PROJECT_ROOT", missing.string());
  const SuiteRun run = run_suite(setup, folders);
  EXPECT_EQ(run.exit_code, 0) << run.stdout_bytes << run.stderr_bytes;
  EXPECT_EQ(run.report.passed, case_count()) << run.stdout_bytes;
  EXPECT_NE(run.stdout_bytes.find("tool under test: " FAKE_VESK_BINARY " (from VESK_BINARY)\n"),
            std::string::npos)
      << run.stdout_bytes;
  EXPECT_NE(run.stdout_bytes.find("\nproject root: " + root.string() + " (chosen for this run)\n"),
            std::string::npos)
      << run.stdout_bytes;
}

// Under a test engine's limit (TEST_TIMEOUT, in seconds) and without
// --timeout, a tool that never ends fails its own case with the suite's
// time-limit message, and the whole run ends before the engine would stop it.
TEST(EngineTimeLimit, HungToolFailsItsCaseBeforeTheEngineStopsTheRun) {
  const ScenarioFolders folders;
  const SuiteRun run = run_suite({.arguments = {"--exact", "golden_list_empty"},
                                  .fault = "never_exits@list_empty",
                                  .environment = {{"TEST_TIMEOUT", "5"}}},
                                 folders);
  ASSERT_FALSE(run.timed_out());
  EXPECT_LT(run.elapsed, 5s);
  EXPECT_EQ(run.exit_code, 1) << run.stdout_bytes;
  ASSERT_EQ(run.report.messages.count("golden_list_empty"), 1u) << run.stdout_bytes;
  EXPECT_NE(
      run.report.messages.at("golden_list_empty").find("did not finish within the time limit"),
      std::string::npos)
      << run.report.messages.at("golden_list_empty");
  EXPECT_TRUE(folders.leftovers_in_tmp().empty());
  EXPECT_TRUE(folders.processes_left().empty());
}

// --timeout given on the command line wins over the engine's limit.
TEST(EngineTimeLimit, TimeoutOptionWins) {
  const ScenarioFolders folders;
  const SuiteRun run = run_suite({.arguments = {"--exact", "golden_list_empty", "--timeout", "1"},
                                  .fault = "never_exits@list_empty",
                                  .environment = {{"TEST_TIMEOUT", "60"}}},
                                 folders);
  ASSERT_FALSE(run.timed_out());
  EXPECT_LT(run.elapsed, 5s);
  EXPECT_NE(run.stdout_bytes.find("time limit of 1 s"), std::string::npos) << run.stdout_bytes;
}

}  // namespace
}  // namespace golden_live_faults
