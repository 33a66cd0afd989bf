// Golden files that no case reads, judged after a run of every case: named,
// failing the run, or deleted as --unreferenced says; a run of only some
// cases judges nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "scratch_project.h"
#include "suite_run.h"

namespace golden_live_faults {
namespace {

const std::string kOrphans =
    "tests/golden/live/gone.exitcode.new, tests/golden/live/linked.stdout, "
    "tests/golden/live/old_case.stdout";

// Three golden files no case reads (one a link out of the folder), and a
// file that is no golden file by its name.
fs::path add_orphans(const ScratchProject& project, const fs::path& outside) {
  project.write("old_case.stdout", "nobody reads this\n");
  project.write("gone.exitcode.new", "3\n");
  project.write("notes.txt", "not a golden file\n");
  const fs::path target = outside / "target.stdout";
  std::ofstream(target) << "outside\n";
  fs::create_symlink(target, ScratchProject::golden() / "linked.stdout");
  return target;
}

TEST(Unreferenced, JudgedAfterARunOfEveryCase) {
  const struct {
    std::vector<std::string> arguments;
    std::string fault;
    int exit_code;
    std::string line;  ///< after the summary; empty: none
    bool deleted;
  } rows[] = {
      {{}, "", 0, "unreferenced golden files: " + kOrphans, false},
      {{"--unreferenced", "warn"}, "", 0, "unreferenced golden files: " + kOrphans, false},
      {{"--unreferenced", "fail"}, "", 1, "unreferenced golden files: " + kOrphans, false},
      {{"--unreferenced", "delete"}, "", 0, "deleted unreferenced golden files: " + kOrphans,
       true},
      // Only some cases ran, or one stopped before it read all it reads.
      {{"--unreferenced", "delete", "golden_"}, "", 0, "", false},
      {{"--unreferenced", "delete", "--skip", "fork_"}, "", 0, "", false},
      {{"--unreferenced", "delete", "--shard", "1/1"}, "", 0, "", false},
      {{"--unreferenced", "delete"}, "exit_1@unknown_cmd", 1, "", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.arguments) + " " + row.fault);
    const ScratchProject project;
    const ScenarioFolders folders;
    const fs::path target = add_orphans(project, folders.outside());
    const auto before = project.files();
    const SuiteRun run = run_scratch_suite(row.arguments, row.fault.empty() ? VESK_STANDIN_BINARY
                                                                            : FAKE_VESK_BINARY,
                                           row.fault, folders);
    EXPECT_EQ(run.exit_code, row.exit_code) << run.stdout_bytes << run.stderr_bytes;
    const std::size_t summary = run.stdout_bytes.find("\nresult: ");
    ASSERT_NE(summary, std::string::npos) << run.stdout_bytes;
    if (row.line.empty()) {
      EXPECT_FALSE(contains(run.stdout_bytes, "unreferenced")) << run.stdout_bytes;
    } else {
      EXPECT_EQ(run.stdout_bytes.find("\n" + row.line + "\n"),
                run.stdout_bytes.size() - row.line.size() - 2)
          << run.stdout_bytes;
    }
    EXPECT_EQ(file_contents(target), "outside\n");
    auto after = project.files();
    if (row.deleted) {
      auto kept = before;
      for (const char* name : {"old_case.stdout", "gone.exitcode.new", "linked.stdout"}) {
        EXPECT_EQ(after.count(name), 0u) << name;
        kept.erase(name);
      }
      expect_untouched_except(kept, after, {});
    } else {
      expect_untouched_except(before, after, {});
    }
  }
}

// --unreferenced takes one of its three words.
TEST(Unreferenced, RefusesAnotherWord) {
  const ScratchProject project;
  const ScenarioFolders folders;
  const SuiteRun run =
      run_scratch_suite({"--unreferenced", "remove"}, VESK_STANDIN_BINARY, "", folders);
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_TRUE(contains(run.stderr_bytes, "--unreferenced")) << run.stderr_bytes;
  EXPECT_FALSE(contains(run.stdout_bytes, "test ")) << run.stdout_bytes;
}

}  // namespace
}  // namespace golden_live_faults
