#include "system/atomic_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "unit_support/scratch.h"

namespace golden_live {
namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A new file gets the bytes, NUL included; nothing else is left beside it.
TEST(AtomicFile, WritesANewFileWhole) {
  const SandboxHome scratch = unit::scratch_directory();
  const std::string bytes("a\0b\r\n", 5);
  EXPECT_EQ(write_file_atomically(scratch.path() / "report.xml", bytes), std::nullopt);
  EXPECT_EQ(read(scratch.path() / "report.xml"), bytes);
  EXPECT_EQ(entries(scratch.path()), std::vector<std::string>{"report.xml"});
}

// An existing file is replaced by a new one: a second link to the old file
// still holds the old bytes, so nothing was written into it.
TEST(AtomicFile, ReplacesWithoutWritingIntoTheOldFile) {
  const SandboxHome scratch = unit::scratch_directory();
  const fs::path target = scratch.path() / "report.xml";
  std::ofstream(target) << "old, and longer than the new";
  fs::create_hard_link(target, scratch.path() / "old-link");
  EXPECT_EQ(write_file_atomically(target, "new"), std::nullopt);
  EXPECT_EQ(read(target), "new");
  EXPECT_EQ(read(scratch.path() / "old-link"), "old, and longer than the new");
  EXPECT_EQ(entries(scratch.path()), (std::vector<std::string>{"old-link", "report.xml"}));
}

// A folder that does not exist, or a target that is a folder: the error
// names the failing call and the file, and nothing is left behind.
TEST(AtomicFile, FailuresNameTheCallAndLeaveNothing) {
  const SandboxHome scratch = unit::scratch_directory();
  const auto missing = write_file_atomically(scratch.path() / "no" / "report.xml", "x");
  ASSERT_TRUE(missing.has_value());
  EXPECT_NE(missing->find(scratch.path().string()), std::string::npos) << *missing;
  EXPECT_TRUE(fs::is_empty(scratch.path()));

  fs::create_directories(scratch.path() / "occupied" / "inside");
  const auto onto_folder = write_file_atomically(scratch.path() / "occupied", "x");
  ASSERT_TRUE(onto_folder.has_value());
  EXPECT_NE(onto_folder->find("occupied"), std::string::npos) << *onto_folder;
  EXPECT_EQ(entries(scratch.path()), std::vector<std::string>{"occupied"});
  EXPECT_TRUE(fs::is_directory(scratch.path() / "occupied" / "inside"));
}

}  // namespace
}  // namespace golden_live
