// --pending from outside: a failing golden check leaves what the tool did
// as a .new file for review and fails as always, the golden files keep
// their bytes and inodes, and a check that agrees clears its stale .new.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "scratch_project.h"
#include "sandbox/temp_directory.h"
#include "suite_run.h"

namespace golden_live_faults {
namespace {

// Golden files the stand-in disagrees with, one missing, a stale .new of a
// file that agrees, and a .new that is a link out of the folder.
struct PendingSetup {
  std::map<std::string, FileState> before;
  fs::path outside_target;
};

PendingSetup set_up(const ScratchProject& project, const fs::path& outside) {
  project.write("list_empty.stdout", "stale listing\n");
  project.write("pulse_wait_too_short.exitcode", " 7\r\n");
  project.remove("psyche_download_none.exitcode");
  project.write("context_save.exitcode.new", "5\n");
  const fs::path target = outside / "target";
  std::ofstream(target) << "not to be written\n";
  fs::create_symlink(target, ScratchProject::golden() / "list_empty.stdout.new");
  return {project.files(), target};
}

// The .new files hold what --bless would have written; the golden files are
// untouched; each failure names its pending file on a line of its own.
TEST(Pending, WritesWhatTheToolDidBesideTheGoldenFiles) {
  const std::string pulse_code = std::to_string(golden_exit_code("pulse_wait_too_short"));
  const std::string none_code = std::to_string(golden_exit_code("psyche_download_none"));
  const struct {
    std::vector<std::string> arguments;
    std::vector<std::pair<std::string, std::string>> environment;
  } rows[] = {
      {{"--pending"}, {}},
      {{}, {{"GOLDEN_LIVE_UPDATE", "pending"}}},
      {{"--pending"}, {{"CI", "true"}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.arguments));
    const ScratchProject project;
    const ScenarioFolders folders;
    const PendingSetup setup = set_up(project, folders.outside());
    const SuiteRun run =
        run_scratch_suite(row.arguments, VESK_STANDIN_BINARY, "", folders, row.environment);
    EXPECT_EQ(run.exit_code, 1) << run.stdout_bytes << run.stderr_bytes;
    EXPECT_EQ(run.report.failed, 3u) << run.stdout_bytes;
    const std::map<std::string, std::string> pending_of = {
        {"golden_list_empty", "list_empty.stdout.new"},
        {"golden_pulse_wait_too_short", "pulse_wait_too_short.exitcode.new"},
        {"golden_psyche_download_none", "psyche_download_none.exitcode.new"},
    };
    for (const auto& [name, file] : pending_of) {
      ASSERT_TRUE(run.report.messages.count(name)) << run.stdout_bytes;
      const std::string& message = run.report.messages.at(name);
      const std::string line = "\n  pending: tests/golden/live/" + file;
      EXPECT_EQ(message.size() - message.rfind(line), line.size()) << message;
    }
    EXPECT_EQ(project.read("list_empty.stdout.new"),
              ScratchProject::original("list_empty.stdout"));
    EXPECT_FALSE(fs::is_symlink(ScratchProject::golden() / "list_empty.stdout.new"));
    EXPECT_EQ(file_contents(setup.outside_target), "not to be written\n");
    EXPECT_EQ(project.read("pulse_wait_too_short.exitcode.new"), " " + pulse_code + "\r\n");
    EXPECT_EQ(project.read("psyche_download_none.exitcode.new"), none_code + "\n");

    auto after = project.files();
    EXPECT_EQ(after.erase("context_save.exitcode.new"), 0u) << "a stale .new stays";
    auto before = setup.before;
    before.erase("context_save.exitcode.new");
    for (const char* name :
         {"list_empty.stdout.new", "pulse_wait_too_short.exitcode.new",
          "psyche_download_none.exitcode.new"}) {
      before.erase(name);
      after.erase(name);
    }
    expect_untouched_except(before, after, {});
  }
}

// --pending=DIR mirrors the golden folder into DIR, for a CI job to keep;
// the golden folder gets no .new at all.
TEST(Pending, IntoAFolderOfItsOwn) {
  const ScratchProject project;
  const ScenarioFolders folders;
  project.write("list_empty.stdout", "stale listing\n");
  const auto before = project.files();
  const fs::path folder = folders.root() / "artefacts" / "pending";
  const SuiteRun run = run_scratch_suite({"--pending=" + folder.string()}, VESK_STANDIN_BINARY,
                                         "", folders);
  EXPECT_EQ(run.exit_code, 1) << run.stdout_bytes << run.stderr_bytes;
  ASSERT_TRUE(run.report.messages.count("golden_list_empty")) << run.stdout_bytes;
  const std::string& message = run.report.messages.at("golden_list_empty");
  EXPECT_TRUE(contains(message, "\n  pending: " + (folder / "list_empty.stdout.new").string()))
      << message;
  EXPECT_EQ(file_contents(folder / "list_empty.stdout.new"),
            ScratchProject::original("list_empty.stdout"));
  expect_untouched_except(before, project.files(), {});
}

// --pending and --bless cannot both say what a failing check does.
TEST(Pending, ExcludesBless) {
  const ScratchProject project;
  const auto before = project.files();
  const ScenarioFolders folders;
  const SuiteRun run = run_scratch_suite({"--bless", "--pending"}, VESK_STANDIN_BINARY, "", folders);
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.stderr_bytes.rfind("error: --bless and --pending exclude each other\n", 0), 0u)
      << run.stderr_bytes;
  expect_untouched_except(before, project.files(), {});
}

}  // namespace
}  // namespace golden_live_faults
