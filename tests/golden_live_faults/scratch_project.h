#pragma once

// The scratch project that a second build of the suite reads its golden
// files from (BLESS_SCRATCH_PROJECT), for the scenarios that let the suite
// write golden files: --bless, --pending.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "suite_run.h"
#include "test_support/file_contents.h"

namespace golden_live_faults {

namespace fs = std::filesystem;

/// A golden file's bytes and the inode that holds them.
struct FileState {
  std::string bytes;
  ino_t inode = 0;
  bool operator==(const FileState&) const = default;
};

/// The scratch project: `tests/golden/live` filled with copies of the
/// project's golden files while the test runs, removed afterwards.
class ScratchProject {
 public:
  ScratchProject() {
    fs::remove_all(root());
    fs::create_directories(golden());
    for (const fs::directory_entry& entry : fs::directory_iterator(FAULTS_GOLDEN_DIR)) {
      fs::copy_file(entry.path(), golden() / entry.path().filename());
    }
  }
  ScratchProject(const ScratchProject&) = delete;
  ScratchProject& operator=(const ScratchProject&) = delete;
  ~ScratchProject() {
    std::error_code ignored;
    fs::remove_all(root(), ignored);
  }

  static fs::path root() { return BLESS_SCRATCH_PROJECT; }
  static fs::path golden() { return root() / "tests" / "golden" / "live"; }

  /// The project's own golden file `name`, as shipped.
  static std::string original(const std::string& name) {
    return file_contents(fs::path(FAULTS_GOLDEN_DIR) / name);
  }

  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream(golden() / name, std::ios::binary | std::ios::trunc) << bytes;
  }
  void remove(const std::string& name) const { fs::remove(golden() / name); }
  std::string read(const std::string& name) const { return file_contents(golden() / name); }

  /// Every entry of the golden directory, hidden ones included.
  std::map<std::string, FileState> files() const {
    std::map<std::string, FileState> out;
    for (const fs::directory_entry& entry : fs::directory_iterator(golden())) {
      struct stat status {};
      ::stat(entry.path().c_str(), &status);
      out[entry.path().filename().string()] = {file_contents(entry.path()), status.st_ino};
    }
    return out;
  }
};

/// `before` and `after` agree on every file but those in `changed`.
inline void expect_untouched_except(const std::map<std::string, FileState>& before,
                             const std::map<std::string, FileState>& after,
                             const std::set<std::string>& changed) {
  std::set<std::string> names_before, names_after;
  for (const auto& [name, state] : before) names_before.insert(name);
  for (const auto& [name, state] : after) names_after.insert(name);
  EXPECT_EQ(names_after, names_before) << "a golden file was created or deleted";
  for (const auto& [name, state] : before) {
    if (changed.count(name) || !after.count(name)) continue;
    EXPECT_EQ(after.at(name).bytes, state.bytes) << name;
    EXPECT_EQ(after.at(name).inode, state.inode) << name << " was rewritten";
  }
}

inline SuiteRun run_scratch_suite(std::vector<std::string> arguments, std::string vesk_binary,
                           std::string fault, const ScenarioFolders& folders,
                           std::vector<std::pair<std::string, std::string>> environment = {}) {
  return run_suite({.arguments = std::move(arguments),
                    .suite_binary = GOLDEN_LIVE_SCRATCH_BINARY,
                    .vesk_binary = std::move(vesk_binary),
                    .fault = std::move(fault),
                    .environment = std::move(environment)},
                   folders);
}

inline bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

}  // namespace golden_live_faults
