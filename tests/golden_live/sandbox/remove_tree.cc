#include "sandbox/remove_tree.h"

#include <system_error>

namespace golden_live {
namespace {

namespace fs = std::filesystem;

// Gives the owner full access to every real directory below `dir` (and write
// access to files, which Windows needs to delete read-only ones). Links are
// left alone: changing permissions through one would reach outside the tree.
void make_removable(const fs::path& dir) noexcept {
  std::error_code ignored;
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::directory_iterator it(dir, ignored), end;
  for (; !ignored && it != end; it.increment(ignored)) {
    const fs::file_status status = it->symlink_status(ignored);
    if (ignored) break;
    if (fs::is_directory(status)) {
      make_removable(it->path());
    } else if (!fs::is_symlink(status)) {
      fs::permissions(it->path(), fs::perms::owner_write, fs::perm_options::add, ignored);
      ignored.clear();
    }
  }
}

}  // namespace

void remove_tree(const fs::path& root) noexcept {
  std::error_code error;
  // remove_all deletes symbolic links themselves and does not descend into
  // what they point to.
  fs::remove_all(root, error);
  if (!error) return;
  make_removable(root);
  fs::remove_all(root, error);  // what still fails is ignored
}

}  // namespace golden_live
