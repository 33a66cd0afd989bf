#pragma once

// A project root in a scenario's folders, for the scenarios of case files:
// the project's real golden files, and the case files a scenario gives.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "suite_run.h"

namespace golden_live_faults {

inline void write_text(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << text;
  ASSERT_TRUE(out.good()) << "cannot write " << path;
}

/// A project root in the scenario's folders, holding the real golden files
/// and, in its case folder, the case files given.
inline std::filesystem::path scratch_root(const ScenarioFolders& folders,
                                          const std::map<std::string, std::string>& case_files) {
  namespace fs = std::filesystem;
  const fs::path root = folders.root() / "project";
  const fs::path golden = root / "tests" / "golden" / "live";
  fs::create_directories(golden / "cases");
  for (const fs::directory_entry& entry : fs::directory_iterator(FAULTS_GOLDEN_DIR)) {
    if (entry.is_regular_file()) fs::copy_file(entry.path(), golden / entry.path().filename());
  }
  for (const auto& [name, text] : case_files) write_text(golden / "cases" / name, text);
  return root;
}

}  // namespace golden_live_faults
