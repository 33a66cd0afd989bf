// What a tool leaves in its sandbox, and odd tool paths: the suite removes
// the sandbox whatever is in it, and never reaches outside it.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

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

// Why other users may not use `file` as `access` (S_IXOTH, S_IROTH) asks,
// or empty; judged by the permission bits alone.
std::string closed_to_others(const fs::path& file, mode_t access) {
  if ((mode_of(file) & access) != access) return file.string() + " is closed to other users";
  for (fs::path at = file.parent_path(); at != at.root_path(); at = at.parent_path()) {
    if ((mode_of(at) & S_IXOTH) == 0) return at.string() + " is closed to other users";
  }
  return {};
}

// The same tree, with the suite run as an unprivileged user: root may
// remove read-only entries as they are, anyone else must make them
// writable first, and only this shows that the suite does. Needs root to
// drop privileges; run by anyone else, the test above already is this one.
TEST(Sandbox, ReadOnlyTreeIsRemovedByAnUnprivilegedSuite) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "not root, so Sandbox.ReadOnlyTreeIsStillRemoved already runs unprivileged";
  }
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr) GTEST_SKIP() << "no user 'nobody' to run the suite as";
  const fs::path setpriv = "/usr/bin/setpriv";
  if (!fs::exists(setpriv)) GTEST_SKIP() << setpriv << " (util-linux) is missing";
  const std::pair<fs::path, mode_t> needed[] = {
      {GOLDEN_LIVE_BINARY, S_IXOTH},
      {FAKE_VESK_BINARY, S_IXOTH},
      {fs::path(FAULTS_GOLDEN_DIR) / "list_empty.exitcode", S_IROTH}};
  for (const auto& [file, access] : needed) {
    if (const std::string why = closed_to_others(file, access); !why.empty()) {
      GTEST_SKIP() << "'nobody' could not run the suite: " << why;
    }
  }
  const ScenarioFolders folders;
  for (const fs::path& folder :
       {folders.root(), folders.tmp(), folders.record(), folders.outside(), folders.cwd()}) {
    ASSERT_EQ(::chown(folder.c_str(), nobody->pw_uid, nobody->pw_gid), 0)
        << "chown " << folder << ": " << std::strerror(errno);
  }

  const SuiteRun run =
      run_suite({.fault = "leave_read_only_tree@list_empty",
                 .launcher = {setpriv.string(), "--reuid=" + std::to_string(nobody->pw_uid),
                              "--regid=" + std::to_string(nobody->pw_gid), "--clear-groups"}},
                folders);

  expect_all_pass(run);
  struct stat record {};
  ASSERT_EQ(::stat((folders.record() / "list_empty.record").c_str(), &record), 0)
      << "the tool did not run: " << run.stdout_bytes << run.stderr_bytes;
  EXPECT_EQ(record.st_uid, nobody->pw_uid) << "the tool ran with root's privileges";
  EXPECT_TRUE(folders.leftovers_in_tmp().empty()) << "read-only sandbox left in TMPDIR";
}

// A relative VESK_BINARY names a file relative to the suite's working
// directory, also for the cases that run the tool in <home>/repo: the fork
// and pick-spec cases pass, and ran there.
TEST(Sandbox, RelativeToolPathWorksFromAnotherDirectory) {
  const ScenarioFolders folders;
  fs::create_directory(folders.cwd() / "tools");
  fs::create_symlink(FAKE_VESK_BINARY, folders.cwd() / "tools" / "vesk");

  const SuiteRun run = run_suite({.vesk_binary = "tools/vesk"}, folders);

  expect_all_pass(run);
  for (const char* kind : {"fork_no_context", "fork_invalid_src", "pick_prompt_new", "pick_resolve",
                           "pick_auto", "pick_pick", "pick_all_live"}) {
    const auto record = folders.record_of(kind);
    ASSERT_TRUE(record.has_value()) << kind << " did not run";
    EXPECT_EQ(fs::path(record->at("cwd")), fs::path(record->at("env.HOME")) / "repo") << kind;
  }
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
