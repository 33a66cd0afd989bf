#include "sandbox/run_registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "sandbox/abandoned_sandboxes.h"
#include "unit_support/scratch.h"

namespace golden_live {
namespace {

namespace fs = std::filesystem;

// A process id that no process has now: a child that has exited and been
// reaped.
int gone_pid() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return static_cast<int>(child);
}

fs::path registry_of(const fs::path& parent) {
  return parent / (".golden_live-runs-" + std::to_string(::getuid()));
}

// A sandbox of a run that was killed, as its run named it.
fs::path plant_abandoned(const fs::path& parent, int owner) {
  const fs::path home = parent / (sandbox_prefix(owner) + "Plant0");
  fs::create_directories(home / ".claude");
  return home;
}

// The folder of sandboxes is read when the registry is new there and when
// an entry names a run that no longer runs, and only then; a run's entry
// lasts as long as its registration.
TEST(RunRegistry, TheFolderIsReadOnlyWhenARunWasKilledOrTheRegistryIsNew) {
  const TempDirectory scratch = temp_directory_or_fail();
  const fs::path parent = scratch.path();
  const fs::path first_left = plant_abandoned(parent, gone_pid());
  SweptStart first = sweep_and_register(parent, static_cast<int>(::getpid()));
  EXPECT_EQ(first.sweep.removed, 1u) << "a new registry reads what earlier versions left";
  EXPECT_FALSE(fs::exists(first_left));
  EXPECT_TRUE(fs::exists(registry_of(parent) / std::to_string(::getpid())));
  first.registration.end();
  EXPECT_TRUE(fs::is_empty(registry_of(parent)));

  // No entry of a killed run: the folder is not read.
  const int killed = gone_pid();
  const fs::path unknown = plant_abandoned(parent, killed);
  EXPECT_EQ(sweep_and_register(parent, static_cast<int>(::getpid())).sweep.removed, 0u);
  EXPECT_TRUE(fs::exists(unknown));

  // The killed run left its entry: its sandboxes go, and the entry with them.
  { std::ofstream(registry_of(parent) / std::to_string(killed)); }
  SweptStart after_kill = sweep_and_register(parent, static_cast<int>(::getpid()));
  EXPECT_EQ(after_kill.sweep.removed, 1u);
  EXPECT_FALSE(fs::exists(unknown));
  EXPECT_FALSE(fs::exists(registry_of(parent) / std::to_string(killed)));

  // A run that could not remove a home keeps its entry for the next run.
  after_kill.registration.keep();
  after_kill = {};
  EXPECT_TRUE(fs::exists(registry_of(parent) / std::to_string(::getpid())));
}

// A registry others may write, or a link in its place, is not trusted: the
// whole folder is read on every start, and nothing is written into it.
TEST(RunRegistry, ARegistryNotThisUsersAloneIsNeverUsed) {
  for (const bool as_link : {false, true}) {
    SCOPED_TRACE(as_link ? "a link to a folder" : "a folder others may write");
    const TempDirectory scratch = temp_directory_or_fail();
    const fs::path parent = scratch.path() / "parent";
    const fs::path elsewhere = scratch.path() / "elsewhere";
    fs::create_directories(parent);
    fs::create_directories(elsewhere);
    if (as_link) {
      ::chmod(elsewhere.c_str(), 0700);
      fs::create_directory_symlink(elsewhere, registry_of(parent));
    } else {
      fs::create_directory(registry_of(parent));
      ::chmod(registry_of(parent).c_str(), 0777);
    }
    for (int start = 0; start < 2; ++start) {
      const fs::path left = plant_abandoned(parent, gone_pid());
      const SweptStart swept = sweep_and_register(parent, static_cast<int>(::getpid()));
      EXPECT_EQ(swept.sweep.removed, 1u) << "start " << start;
      EXPECT_FALSE(fs::exists(left));
    }
    EXPECT_TRUE(fs::is_empty(elsewhere));
    if (!as_link) {
      EXPECT_TRUE(fs::is_empty(registry_of(parent)));
    }
  }
}

}  // namespace
}  // namespace golden_live
