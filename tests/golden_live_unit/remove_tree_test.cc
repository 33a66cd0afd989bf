#include "sandbox/remove_tree.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "golden_live_faults/common/deep_chain.h"
#include "golden_live_faults/common/undeletable.h"
#include "test_support/file_contents.h"
#include "unit_support/scratch.h"

// These tests may run as root, for whom permission bits do not block removal;
// the read-only and no-access cases then still check that the code path that
// restores access neither breaks removal nor reaches outside the tree.

namespace golden_live {
namespace {

namespace fs = std::filesystem;

void write(const fs::path& path, const char* text) { std::ofstream(path) << text; }

mode_t mode_of(const fs::path& path) {
  struct stat status {};
  ::lstat(path.c_str(), &status);
  return status.st_mode;
}

// A nested tree with files at every level is removed whole.
TEST(RemoveTree, RemovesNestedTree) {
  const TempDirectory scratch = temp_directory_or_fail();
  const fs::path root = scratch.path() / "home";
  fs::create_directories(root / "a" / "b" / "c");
  write(root / "top.txt", "1");
  write(root / "a" / "b" / "c" / "deep.txt", "2");
  fs::create_directories(root / ".qel" / "veskery" / "doyle");
  write(root / ".qel" / "veskery" / "doyle" / "ready", "");
  EXPECT_EQ(remove_tree(root), std::nullopt);
  EXPECT_FALSE(fs::exists(fs::symlink_status(root)));
}

// A directory with more entries than one listing call returns is emptied
// whole, and names that merely start with dots are entries like any other.
TEST(RemoveTree, RemovesADirectoryListedInSeveralReads) {
  const TempDirectory scratch = temp_directory_or_fail();
  const fs::path root = scratch.path() / "home";
  fs::create_directories(root / "..." / "sub");
  write(root / ".hidden", "1");
  write(root / "..twice", "2");
  for (int i = 0; i < 600; ++i) {
    write(root / (std::string(60, 'n') + std::to_string(i)), "");
  }
  EXPECT_EQ(remove_tree(root), std::nullopt);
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

  EXPECT_EQ(remove_tree(root), std::nullopt);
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
  EXPECT_EQ(remove_tree(root), std::nullopt);
  EXPECT_FALSE(fs::exists(fs::symlink_status(root)));
}

// Chains of folders deeper than any path can name, bare or with a file
// beside each folder (so that a folder still holds something when the
// removal comes back up to it), are removed whole.
TEST(RemoveTree, RemovesChainsDeeperThanAnyPath) {
  const struct {
    long depth;
    bool file_at_each_level;
  } rows[] = {{100000, false}, {5000, true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.depth);
    const TempDirectory scratch = temp_directory_or_fail();
    const fs::path root = scratch.path() / "home";
    fs::create_directory(root);
    ASSERT_TRUE(golden_live_faults::make_deep_chain(root, row.depth, row.file_at_each_level));
    EXPECT_EQ(remove_tree(root), std::nullopt);
    EXPECT_FALSE(fs::exists(fs::symlink_status(root)));
  }
}

// The folder at the bottom of a chain of `depth` folders below `top`, open;
// -1 when a step fails.
int open_chain_bottom(const fs::path& top, long depth) {
  int at = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (long level = 0; at >= 0 && level < depth; ++level) {
    const int next =
        ::openat(at, golden_live_faults::kChainFolder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(at);
    at = next;
  }
  return at;
}

// A file that cannot be removed at the bottom of a chain longer than a path
// may be is named by its whole path; nothing else is counted.
TEST(RemoveTree, NamesWhatIsLeftAtTheBottomOfADeepChain) {
  constexpr long kDepth = 3000;  // 6,000 bytes of path below the root
  const TempDirectory scratch = temp_directory_or_fail();
  const fs::path root = scratch.path() / "home";
  fs::create_directory(root);
  ASSERT_TRUE(golden_live_faults::make_deep_chain(root, kDepth));
  const int bottom = open_chain_bottom(root, kDepth);
  ASSERT_GE(bottom, 0);
  const fs::path leaf =
      "/proc/self/fd/" + std::to_string(bottom) + "/" + golden_live_faults::kChainLeaf;
  if (!golden_live_faults::set_immutable(leaf, true)) {
    ::close(bottom);
    GTEST_SKIP() << "this file system or user cannot make a file immutable";
  }

  const std::optional<std::string> left = remove_tree(root);

  golden_live_faults::set_immutable(leaf, false);
  ::close(bottom);
  std::string path = root.string();
  for (long level = 0; level < kDepth; ++level) {
    path += std::string("/") + golden_live_faults::kChainFolder;
  }
  path += std::string("/") + golden_live_faults::kChainLeaf;
  EXPECT_EQ(left, "unlinkat: Operation not permitted (" + path + ")");
}

// A path that does not exist, or a plain file, is handled without complaint.
TEST(RemoveTree, MissingPathAndPlainFile) {
  const TempDirectory scratch = temp_directory_or_fail();
  EXPECT_EQ(remove_tree(scratch.path() / "never_made"), std::nullopt);
  EXPECT_EQ(remove_tree(scratch.path() / "never_made" / "below"), std::nullopt);
  write(scratch.path() / "file", "x");
  EXPECT_EQ(remove_tree(scratch.path() / "file"), std::nullopt);
  EXPECT_FALSE(fs::exists(scratch.path() / "file"));
}

// A root named with a trailing separator is the directory itself.
TEST(RemoveTree, RootWithTrailingSeparator) {
  const TempDirectory scratch = temp_directory_or_fail();
  fs::create_directories(scratch.path() / "home" / "sub");
  EXPECT_EQ(remove_tree(scratch.path().string() + "/home/"), std::nullopt);
  EXPECT_FALSE(fs::exists(fs::symlink_status(scratch.path() / "home")));
}

// A root that was replaced by a link to a folder it does not own is removed
// as a link: the folder, its contents and their modes stay as they were,
// however little access they grant.
TEST(RemoveTree, RootReplacedByLinkIsRemovedAsALink) {
  const TempDirectory scratch = temp_directory_or_fail();
  const fs::path outside = scratch.path() / "outside";
  fs::create_directories(outside / "closed");
  write(outside / "keep.txt", "keep");
  fs::permissions(outside / "keep.txt", fs::perms::owner_read);
  fs::permissions(outside / "closed", fs::perms::none);
  fs::permissions(outside, fs::perms::owner_read | fs::perms::owner_exec);
  const fs::path root = scratch.path() / "home";
  fs::create_directory_symlink(outside, root);

  EXPECT_EQ(remove_tree(root), std::nullopt);

  EXPECT_FALSE(fs::exists(fs::symlink_status(root)));
  EXPECT_EQ(mode_of(outside), S_IFDIR | 0500);
  EXPECT_EQ(mode_of(outside / "keep.txt"), S_IFREG | 0400);
  EXPECT_EQ(mode_of(outside / "closed"), S_IFDIR | 0000);
  fs::permissions(outside, fs::perms::owner_all);
  fs::permissions(outside / "closed", fs::perms::owner_all);
  EXPECT_EQ(test_support::file_contents(outside / "keep.txt"), "keep");
}

// Entries that cannot be removed are reported: the first in full, with the
// failing call, the system's error and its path; the others counted; the
// directories they keep from going are not counted again. Everything else
// goes.
TEST(RemoveTree, ReportsWhatCannotBeRemoved) {
  struct Case {
    std::vector<std::string> undeletable;
    std::string expected;  // "{}" stands for the path of the one undeletable entry
  };
  const Case cases[] = {
      {{"a/held"}, "unlinkat: Operation not permitted ({})"},
      {{"a/held", "b/c/held"}, "; and 1 more entries"},
  };
  for (const Case& c : cases) {
    const TempDirectory scratch = temp_directory_or_fail();
    const fs::path root = scratch.path() / "home";
    fs::create_directories(root / "gone" / "deeper");
    write(root / "gone" / "deeper" / "file", "x");
    std::vector<fs::path> held;
    for (const std::string& relative : c.undeletable) {
      held.push_back(root / relative);
      fs::create_directories(held.back().parent_path());
      write(held.back(), "held");
      if (!golden_live_faults::set_immutable(held.back(), true)) {
        for (const fs::path& path : held) golden_live_faults::set_immutable(path, false);
        GTEST_SKIP() << "this file system or user cannot make a file immutable";
      }
    }

    const std::optional<std::string> left = remove_tree(root);

    for (const fs::path& path : held) golden_live_faults::set_immutable(path, false);
    ASSERT_TRUE(left.has_value());
    if (held.size() == 1) {
      std::string expected = c.expected;
      expected.replace(expected.find("{}"), 2, held.front().string());
      EXPECT_EQ(*left, expected);
    } else {
      EXPECT_TRUE(left->starts_with("unlinkat: Operation not permitted (")) << *left;
      EXPECT_TRUE(left->ends_with(c.expected)) << *left;
    }
    EXPECT_FALSE(fs::exists(root / "gone"));
    for (const fs::path& path : held) EXPECT_TRUE(fs::exists(path));
  }
}

}  // namespace
}  // namespace golden_live
