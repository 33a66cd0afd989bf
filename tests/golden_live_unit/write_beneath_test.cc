#include "system/write_beneath.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "sandbox/temp_directory.h"
#include "test_support/file_contents.h"

namespace golden_live {
namespace {

namespace fs = std::filesystem;

// A root and, beside it, a folder of its own with a file that must keep
// its bytes; the root holds links to both, dangling ones too.
struct Scratch {
  TempDirectory folder = temp_directory_or_fail();
  fs::path root = folder.path() / "home";
  fs::path outside = folder.path() / "outside";
  Scratch() {
    fs::create_directories(root / "real");
    fs::create_directories(outside);
    std::ofstream(outside / "precious.txt") << "keep me\n";
    fs::create_directory_symlink(outside, root / "to_outside");
    fs::create_directory_symlink(outside, root / "real" / "nested_link");
    fs::create_symlink(outside / "precious.txt", root / "to_file");
    fs::create_symlink(outside / "made_through_a_link", root / "dangling");
  }
};

// A link anywhere on the way, or in the file's own place (to a file, or to
// nothing), is refused and named; nothing outside changes or appears.
TEST(WriteBeneath, NeverWritesThroughALink) {
  const struct {
    const char* relative;
    const char* link;  ///< what the failure names, below the root
  } rows[] = {
      {"to_outside/precious.txt", "to_outside"},
      {"real/nested_link/precious.txt", "real/nested_link"},
      {"to_outside/new/file.txt", "to_outside"},
      {"to_file", "to_file"},
      {"dangling", "dangling"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.relative);
    const Scratch scratch;
    const auto written = write_file_beneath(scratch.root, row.relative, "overwritten\n");
    ASSERT_FALSE(written);
    EXPECT_NE(
        written.error().find((scratch.root / row.link).string() + " is a link, never followed"),
        std::string::npos)
        << written.error();
    EXPECT_EQ(test_support::file_contents(scratch.outside / "precious.txt"), "keep me\n");
    EXPECT_FALSE(fs::exists(scratch.outside / "made_through_a_link"));
    EXPECT_FALSE(fs::exists(scratch.outside / "new"));
    EXPECT_FALSE(make_directories_beneath(scratch.root, std::string(row.relative) + "/below"));
  }
}

// Folders on the way are made; a file already there is emptied and written.
TEST(WriteBeneath, MakesFoldersAndReplacesAFile) {
  const Scratch scratch;
  ASSERT_TRUE(write_file_beneath(scratch.root, "a/b/c.txt", "first, and longer\n"));
  ASSERT_TRUE(write_file_beneath(scratch.root, "a/b/c.txt", "second\n"));
  EXPECT_EQ(test_support::file_contents(scratch.root / "a" / "b" / "c.txt"), "second\n");
  ASSERT_TRUE(make_directories_beneath(scratch.root, "a/d/e"));
  EXPECT_TRUE(fs::is_directory(scratch.root / "a" / "d" / "e"));
}

}  // namespace
}  // namespace golden_live
