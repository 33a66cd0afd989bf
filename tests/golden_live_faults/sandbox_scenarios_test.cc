// What a tool leaves in its sandbox, and odd tool paths: the suite removes
// the sandbox whatever is in it, and never reaches outside it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "suite_run.h"

namespace golden_live_faults {
namespace {

namespace fs = std::filesystem;

void expect_all_pass(const SuiteRun& run) {
  ASSERT_FALSE(run.timed_out) << run.stdout_bytes;
  EXPECT_EQ(run.exit_code, 0) << run.stdout_bytes;
  EXPECT_EQ(run.report.passed, 15u) << run.stdout_bytes;
}

mode_t mode_of(const fs::path& path) {
  struct stat status {};
  ::lstat(path.c_str(), &status);
  return status.st_mode;
}

// Links from the sandbox to a folder and a file the test owns, one of them
// inside a directory without permissions: the run removes the links and
// leaves their targets, contents and permissions as they were.
TEST(Sandbox, LinksPointingOutsideLeaveTheirTargetsAlone) {
  const ScenarioFolders folders;
  const fs::path precious = folders.outside() / "precious.txt";
  std::ofstream(precious) << "keep me\n";
  fs::permissions(precious, fs::perms::owner_read);
  fs::permissions(folders.outside(), fs::perms::owner_read | fs::perms::owner_exec);
  const mode_t file_mode = mode_of(precious), folder_mode = mode_of(folders.outside());

  const SuiteRun run = run_suite({.fault = "plant_links_outside@clear_psyche_none"}, folders);

  expect_all_pass(run);
  EXPECT_EQ(mode_of(precious), file_mode);
  EXPECT_EQ(mode_of(folders.outside()), folder_mode);
  fs::permissions(folders.outside(), fs::perms::owner_all);
  std::ifstream in(precious);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep me\n");
  EXPECT_TRUE(folders.leftovers_in_tmp().empty());
}

// A read-only tree the tool leaves behind is removed all the same.
TEST(Sandbox, ReadOnlyTreeIsStillRemoved) {
  const ScenarioFolders folders;
  const SuiteRun run = run_suite({.fault = "leave_read_only_tree@list_empty"}, folders);
  expect_all_pass(run);
  EXPECT_TRUE(folders.leftovers_in_tmp().empty());
}

// A tool path with a backslash and a double quote: the settings text holds
// it with forward slashes and the quote unescaped, while the tool is
// started from the path exactly as given.
TEST(Sandbox, ToolPathWithBackslashAndQuote) {
  const ScenarioFolders folders;
  const fs::path odd_folder = folders.root() / "tools\\with \"quotes\"";
  fs::create_directory(odd_folder);
  const std::string odd_tool = (odd_folder / "fake\\vesk").string();
  fs::create_symlink(FAKE_VESK_BINARY, odd_tool);

  const SuiteRun run = run_suite({.vesk_binary = odd_tool}, folders);

  expect_all_pass(run);
  const auto record = folders.record_of("list_empty");
  ASSERT_TRUE(record.has_value());
  const std::string slashed = folders.root().string() + "/tools/with \"quotes\"/fake/vesk";
  EXPECT_EQ(record->at("file.settings"),
            R"({"env":{"VESK":")" + slashed + R"(","LIVE":")" + slashed + R"( live"},"hooks":{}})");
  EXPECT_EQ(record->at("argv").substr(0, odd_tool.size() + 1), odd_tool + '\0');
  EXPECT_EQ(record->at("env.VESK_BINARY"), odd_tool);
}

}  // namespace
}  // namespace golden_live_faults
