#include "sandbox/sandbox_home.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "process/command.h"
#include "system/file_system.h"
#include "system/paths.h"
#include "system/tool_location.h"
#include "unit_support/scratch.h"

namespace golden_live {
namespace {

namespace fs = std::filesystem;

std::set<std::string> entries_below(const fs::path& root) {
  std::set<std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    entries.insert(entry.path().lexically_relative(root).generic_string());
  }
  return entries;
}

// A new home lies directly in the temporary directory, private (on POSIX
// mode 0700), holding only the settings.
TEST(SandboxHomeCreation, HoldsOnlyTheSettingsFile) {
  const SandboxHome home = sandbox_home();
  EXPECT_TRUE(home.path().is_absolute());
  // Windows names the temporary directory with a separator at its end.
  fs::path temp = fs::absolute(fs::temp_directory_path());
  if (!temp.has_filename()) temp = temp.parent_path();
  EXPECT_EQ(home.path().parent_path(), temp);
#ifndef _WIN32
  struct stat info {};
  ASSERT_EQ(::stat(home.path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700u);
#endif
  EXPECT_EQ(entries_below(home.path()),
            (std::set<std::string>{".claude", ".claude/settings.json"}));
  const auto bytes = read_file_bytes(home.path() / ".claude" / "settings.json");
  ASSERT_TRUE(bytes) << bytes.error();
  EXPECT_EQ(*bytes, settings_text(tool_binary()));
  EXPECT_EQ(bytes->back(), '}') << "no line end after the settings";
}

// Two homes made at once are different directories, each with its own settings.
TEST(SandboxHomeCreation, HomesAreDistinct) {
  const SandboxHome a = sandbox_home();
  const SandboxHome b = sandbox_home();
  EXPECT_NE(a.path(), b.path());
  EXPECT_EQ(entries_below(b.path()), (std::set<std::string>{".claude", ".claude/settings.json"}));
}

// The run's record holds a home from its making until it is removed, or
// kept for a failed case under --keep-failed: what an interrupt counts.
TEST(SandboxHomeCreation, RunRecordHoldsAHomeWhileItExists) {
  for (const bool kept : {false, true}) {
    LiveSandboxes live;
    SuiteSettings settings;
    settings.keep_failed = kept;
    settings.live_sandboxes = &live;
    CaseContext context(settings, "unit");
    const CurrentCaseScope scope(context);
    fs::path made;
    try {
      const SandboxHome home = sandbox_home();
      made = home.path();
      EXPECT_EQ(live.homes(), std::vector<fs::path>{made}) << "kept " << kept;
      if (kept) throw std::runtime_error("the case fails");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(live.size(), 0u) << "kept " << kept;
    EXPECT_EQ(fs::exists(made), kept);
    std::error_code ignored;
    fs::remove_all(made, ignored);
  }
}

// The home honours TMPDIR (on Windows TMP, which the system reads first);
// shown in a child, since this process's environment is not changed.
TEST(SandboxHomeCreation, HonoursTmpdir) {
#ifdef _WIN32
  constexpr const char* kTemporaryFolder = "TMP";
#else
  constexpr const char* kTemporaryFolder = "TMPDIR";
#endif
  const TempDirectory scratch = temp_directory_or_fail();
  const common::Expected<ToolRun> outcome = Command(unit::child_program())
                                                .arg("sandbox-parent")
                                                .env(kTemporaryFolder, path_to_utf8(scratch.path()))
                                                .run();
  ASSERT_TRUE(outcome) << outcome.error();
  const ToolRun& result = *outcome;
  EXPECT_EQ(result.exit_code, 0) << result.stderr_bytes;
  EXPECT_EQ(result.stdout_bytes, path_to_utf8(scratch.path()));
  EXPECT_TRUE(fs::is_empty(scratch.path())) << "the child's home was not removed";
}

// The home goes away with its owner, with everything written into it.
TEST(TempDirectoryLifetime, DestructorRemovesEverything) {
  fs::path path;
  {
    const SandboxHome home = sandbox_home();
    path = home.path();
    fs::create_directories(path / "repo" / ".claude");
    std::ofstream(path / "repo" / ".claude" / "LIVE_AGENT_IDS.json") << "{}";
    fs::create_directories(path / ".qel" / "veskery" / "doyle");
  }
  EXPECT_FALSE(fs::exists(path));
}

// Moving hands the directory over: the moved-from owner removes nothing.
TEST(TempDirectoryLifetime, MoveTransfersOwnership) {
  fs::path path;
  {
    TempDirectory outer = temp_directory_or_fail();
    path = outer.path();
    {
      TempDirectory inner(std::move(outer));
      EXPECT_EQ(inner.path(), path);
      EXPECT_TRUE(outer.path().empty());
      {
        const TempDirectory moved_from = std::move(outer);  // owns nothing
      }
      EXPECT_TRUE(fs::exists(path));
      outer = std::move(inner);
    }
    EXPECT_TRUE(fs::exists(path)) << "moved-from owner removed the directory";
  }
  EXPECT_FALSE(fs::exists(path));
}

// Move assignment over an owner releases the directory it held before.
TEST(TempDirectoryLifetime, MoveAssignmentReleasesThePreviousDirectory) {
  TempDirectory first = temp_directory_or_fail();
  const fs::path first_path = first.path();
  TempDirectory second = temp_directory_or_fail();
  const fs::path second_path = second.path();
  first = std::move(second);
  EXPECT_FALSE(fs::exists(first_path));
  EXPECT_TRUE(fs::exists(second_path));
  EXPECT_EQ(first.path(), second_path);
}

}  // namespace
}  // namespace golden_live
