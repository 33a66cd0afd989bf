#include "system/replace_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "system/file_system.h"
#include "test_support/file_contents.h"
#include "unit_support/scratch.h"

namespace golden_live {
namespace {

namespace fs = std::filesystem;

using test_support::file_contents;

void write(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<std::string> names_in(const fs::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

// The new bytes land exactly as given, whatever they hold; the file keeps its
// permissions and nothing else is left in the directory.
TEST(ReplaceExistingFile, WritesExactlyTheBytes) {
  const TempDirectory scratch = temp_directory_or_fail();
  const fs::path file = scratch.path() / "list_empty.stdout";
  const std::string contents[] = {"no agents\r\n", "no final line end",
                                  std::string("nul\0byte\xFF\n", 11), "", "a\nb\n"};
  write(file, "old\n");
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  for (const std::string& bytes : contents) {
    ASSERT_TRUE(replace_existing_file(file, bytes).ok());
    EXPECT_EQ(file_contents(file), bytes);
    EXPECT_EQ(names_in(scratch.path()), std::vector<std::string>{"list_empty.stdout"});
#ifndef _WIN32
    EXPECT_EQ(fs::status(file).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
#endif
  }
}

// Only an existing regular file is replaced: nothing is created, and the
// error names the call that failed and the file.
TEST(ReplaceExistingFile, NeverCreates) {
  const TempDirectory scratch = temp_directory_or_fail();
  const fs::path missing = scratch.path() / "missing.exitcode";
  const auto error = replace_existing_file(missing, "0\n");
  ASSERT_FALSE(error.ok());
  EXPECT_NE(error.error().find("missing.exitcode"), std::string::npos) << error.error();
#ifndef _WIN32
  EXPECT_EQ(error.error().rfind("stat ", 0), 0u) << error.error();
#endif
  fs::create_directory(scratch.path() / "directory");
  const auto not_file = replace_existing_file(scratch.path() / "directory", "0\n");
  ASSERT_FALSE(not_file.ok());
  EXPECT_NE(not_file.error().find("not a regular file"), std::string::npos);
  EXPECT_EQ(names_in(scratch.path()), std::vector<std::string>{"directory"});
}

// A reader never sees a mix: while the file is replaced over and over by two
// contents, every read finds one or the other, whole.
TEST(ReplaceExistingFile, ReadersSeeOldOrNew) {
  const TempDirectory scratch = temp_directory_or_fail();
  const fs::path file = scratch.path() / "big.stdout";
  const std::string first(1 << 20, 'a');
  const std::string second = std::string(1 << 19, 'b') + "\r\n";
  write(file, first);

  std::atomic<bool> done{false};
  std::atomic<int> reads{0}, torn{0};
  std::thread reader([&] {
    while (!done) {
      const common::Expected<std::string> bytes = read_file_bytes(file);
      if (bytes) {
        if (*bytes != first && *bytes != second) ++torn;
      } else {
        ++torn;  // not even there: a replacement must never remove the file
      }
      ++reads;
    }
  });
  for (int i = 0; i < 40; ++i) {
    ASSERT_TRUE(replace_existing_file(file, i % 2 ? first : second).ok());
  }
  done = true;
  reader.join();
  EXPECT_GT(reads.load(), 0);
  EXPECT_EQ(torn.load(), 0) << "of " << reads.load() << " reads";
}

// A file that does not exist yet is made with the bytes; an existing one is
// replaced by renaming, never written into: a second link to the old file
// still holds the old bytes. Nothing else is left beside it.
TEST(WriteFileAtomically, MakesOrReplacesWithoutWritingIntoTheOldFile) {
  const TempDirectory scratch = temp_directory_or_fail();
  const fs::path report = scratch.path() / "report.xml";
  const std::string bytes("a\0b\r\n", 5);
  ASSERT_TRUE(write_file_atomically(report, bytes).ok());
  EXPECT_EQ(file_contents(report), bytes);
  EXPECT_EQ(names_in(scratch.path()), std::vector<std::string>{"report.xml"});

  write(report, "old, and longer than the new");
  fs::create_hard_link(report, scratch.path() / "old-link");
  ASSERT_TRUE(write_file_atomically(report, "new").ok());
  EXPECT_EQ(file_contents(report), "new");
  EXPECT_EQ(file_contents(scratch.path() / "old-link"), "old, and longer than the new");
  std::vector<std::string> names = names_in(scratch.path());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"old-link", "report.xml"}));
}

// A folder that does not exist, or a folder where the file should be: the
// error names the file, and nothing is left behind.
TEST(WriteFileAtomically, FailuresNameTheFileAndLeaveNothing) {
  const TempDirectory scratch = temp_directory_or_fail();
  const auto missing = write_file_atomically(scratch.path() / "no" / "report.xml", "x");
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().find("report.xml"), std::string::npos) << missing.error();
  EXPECT_TRUE(fs::is_empty(scratch.path()));

  fs::create_directories(scratch.path() / "occupied" / "inside");
  const auto onto_folder = write_file_atomically(scratch.path() / "occupied", "x");
  ASSERT_FALSE(onto_folder.ok());
  EXPECT_NE(onto_folder.error().find("not a regular file"), std::string::npos)
      << onto_folder.error();
  EXPECT_EQ(names_in(scratch.path()), std::vector<std::string>{"occupied"});
  EXPECT_TRUE(fs::is_directory(scratch.path() / "occupied" / "inside"));
}

}  // namespace
}  // namespace golden_live
