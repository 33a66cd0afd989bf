#include "sandbox/remove_tree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "unit_support/scratch.h"

// These tests may run as root, for whom permission bits do not block removal;
// the read-only and no-access cases then still check that the code path that
// restores access neither breaks removal nor reaches outside the tree.

namespace golden_live {
namespace {

namespace fs = std::filesystem;

void write(const fs::path& path, const char* text) { std::ofstream(path) << text; }

// A nested tree with files at every level is removed whole.
TEST(RemoveTree, RemovesNestedTree) {
  const TempDirectory scratch = temp_directory_or_fail();
  const fs::path root = scratch.path() / "home";
  fs::create_directories(root / "a" / "b" / "c");
  write(root / "top.txt", "1");
  write(root / "a" / "b" / "c" / "deep.txt", "2");
  fs::create_directories(root / ".qel" / "veskery" / "doyle");
  write(root / ".qel" / "veskery" / "doyle" / "ready", "");
  remove_tree(root);
  EXPECT_FALSE(fs::exists(fs::symlink_status(root)));
}

// Links pointing outside are removed as links; their targets and contents survive.
TEST(RemoveTree, LeavesLinkTargetsOutside) {
  const TempDirectory scratch = temp_directory_or_fail();
  const fs::path outside = scratch.path() / "outside";
  fs::create_directories(outside / "inner");
  write(outside / "keep.txt", "keep");
  write(outside / "inner" / "keep_too.txt", "keep");
  fs::permissions(outside / "inner", fs::perms::owner_read | fs::perms::owner_exec);

  const fs::path root = scratch.path() / "home";
  fs::create_directories(root / "sub");
  fs::create_directory_symlink(outside, root / "to_outside");
  fs::create_directory_symlink(outside / "inner", root / "sub" / "to_inner");
  fs::create_symlink(outside / "keep.txt", root / "to_file");
  fs::create_symlink(scratch.path() / "nowhere", root / "dangling");

  remove_tree(root);
  EXPECT_FALSE(fs::exists(fs::symlink_status(root)));
  EXPECT_TRUE(fs::exists(outside / "keep.txt"));
  EXPECT_TRUE(fs::exists(outside / "inner" / "keep_too.txt"));
  EXPECT_EQ(fs::status(outside / "inner").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_exec)
      << "permissions changed through a link";
  fs::permissions(outside / "inner", fs::perms::owner_all);
}

// Read-only files and directories without write or search permission are removed.
TEST(RemoveTree, RemovesEntriesWithoutPermissions) {
  const TempDirectory scratch = temp_directory_or_fail();
  const fs::path root = scratch.path() / "home";
  fs::create_directories(root / "no_access" / "nested_no_access");
  fs::create_directories(root / "read_search_only");
  write(root / "read_only.txt", "r");
  write(root / "no_access" / "nested_no_access" / "f", "x");
  write(root / "read_search_only" / "g", "y");
  fs::permissions(root / "read_only.txt", fs::perms::owner_read);
  fs::permissions(root / "no_access" / "nested_no_access", fs::perms::none);
  fs::permissions(root / "no_access", fs::perms::none);
  fs::permissions(root / "read_search_only", fs::perms::owner_read | fs::perms::owner_exec);
  remove_tree(root);
  EXPECT_FALSE(fs::exists(fs::symlink_status(root)));
}

// A path that does not exist, or a plain file, is handled without complaint.
TEST(RemoveTree, MissingPathAndPlainFile) {
  const TempDirectory scratch = temp_directory_or_fail();
  EXPECT_NO_THROW(remove_tree(scratch.path() / "never_made"));
  write(scratch.path() / "file", "x");
  remove_tree(scratch.path() / "file");
  EXPECT_FALSE(fs::exists(scratch.path() / "file"));
}

}  // namespace
}  // namespace golden_live
