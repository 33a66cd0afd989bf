// Removal on POSIX, from directory descriptors. Each directory is opened
// O_NOFOLLOW relative to its parent's descriptor after an lstat-style check,
// so a link anywhere in the tree, the root included, is unlinked and never
// followed, and no path below the root is looked up again by name from the
// top: a directory swapped for a link while the removal runs is not entered.
// A mount inside the tree (a tool that bind-mounted a folder of the
// machine's into its sandbox) is detached where that is permitted, and
// never entered: its contents are not the tree's.
//
// The walk is a loop over a stack of the directories being emptied, not a
// recursion, and no path is built but to report a failure: a chain of
// folders of any depth, far beyond what a path can name, takes a few dozen
// bytes a level. Only the directories nearest the top of the stack stay
// open; one further up is opened again through ".." of its child when the
// walk comes back to it, and must be the very directory it left (device
// and inode), else the removal stops there and says so.
#include <dirent.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sandbox/remove_tree.h"
#include "system/paths.h"
#include "system/system_error.h"
#include "system/unique_fd.h"

namespace golden_live {
namespace {

namespace fs = std::filesystem;

// How many directories of the stack, counted from the top, stay open: a
// few descriptors a removal, however deep the tree, with several removals
// running at once.
constexpr std::size_t kOpenLevels = 16;

// What the removal needs to know of an entry, without following a link:
// its type and mode, and the mount it lies on.
bool entry_status(int parent, const char* name, struct statx& status) {
  return ::statx(parent, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                 STATX_TYPE | STATX_MODE | STATX_MNT_ID, &status) == 0;
}

// Removes one tree on one mount, counting what it could not remove.
class TreeRemover {
 public:
  // `holder`: the directory that holds the tree's root, open for as long
  // as the removal runs; `root_path` names the root in messages.
  TreeRemover(int holder, const struct statx& root, fs::path root_path)
      : holder_(holder), root_(root), root_path_(std::move(root_path)) {}

  // Removes the entry `name` of the holder and everything below it.
  void remove(const std::string& name) {
    if (!visit(holder_, name)) return;
    while (!levels_.empty()) {
      Level& top = levels_.back();
      if (top.entries.empty()) {
        leave_top();
        continue;
      }
      const std::string entry = std::move(top.entries.back());
      top.entries.pop_back();
      const int directory = top.fd.get();
      // A directory entered is judged when the walk leaves it.
      if (!visit(directory, entry)) levels_.back().emptied = false;
    }
  }

  // Text for the caller, or none when nothing was left.
  std::optional<std::string> leftovers() const {
    if (failures_ == 0) return std::nullopt;
    if (failures_ == 1) return first_failure_;
    return first_failure_ + "; and " + std::to_string(failures_ - 1) + " more entries";
  }

 private:
  // A directory being emptied.
  struct Level {
    UniqueFd fd;       ///< closed while more than kOpenLevels levels lie below it
    std::string name;  ///< in its parent
    dev_t device = 0;  ///< what it is, to know it again through ".."
    ino_t inode = 0;
    std::vector<std::string> entries;  ///< still to remove, taken from the back
    bool emptied = true;               ///< everything taken so far went
  };

  // A failure of `call` on the entry `name` of the directory at the top of
  // the stack (the root itself, when the stack is empty), with `after`
  // added to its path. Always false, so callers can return it.
  bool fail(const char* call, int error, std::string_view name, std::string_view after = {}) {
    return fail_at(os_error(call, error), [&] { return path_of(name) + std::string(after); });
  }

  // Counts a failure; the first is kept with the path `path_text` gives,
  // which is built for it alone. Always false.
  template <typename PathText>
  bool fail_at(const std::string& description, PathText path_text) {
    if (failures_++ == 0) first_failure_ = description + " (" + path_text() + ")";
    return false;
  }

  // The path of the directory `levels_[index]`.
  std::string path_of_level(std::size_t index) const {
    std::string path = path_to_utf8(root_path_);
    for (std::size_t i = 1; i <= index; ++i) path += "/" + levels_[i].name;
    return path;
  }

  // The path of the entry `name` of the directory at the top of the stack;
  // the root's own path when the stack is empty.
  std::string path_of(std::string_view name) const {
    if (levels_.empty()) return path_to_utf8(root_path_);
    return path_of_level(levels_.size() - 1) + "/" + std::string(name);
  }

  // The mount id tells a bind mount of the same file system apart, which
  // the device number does not; kernels before 5.8 give only the device.
  bool on_another_mount(const struct statx& status) const {
    if ((status.stx_mask & STATX_MNT_ID) != 0 && (root_.stx_mask & STATX_MNT_ID) != 0) {
      return status.stx_mnt_id != root_.stx_mnt_id;
    }
    return status.stx_dev_major != root_.stx_dev_major ||
           status.stx_dev_minor != root_.stx_dev_minor;
  }

  // Removes the entry `name` of the directory `parent`: a file or a link at
  // once, a mount detached first; a directory is entered (pushed), and goes
  // when the walk leaves it. False when something was left.
  bool visit(int parent, const std::string& name) {
    for (;;) {
      struct statx status {};
      if (!entry_status(parent, name.c_str(), status)) {
        return errno == ENOENT || fail("statx", errno, name);
      }
      if (on_another_mount(status)) {
        if (!detach(parent, name)) return false;
        continue;  // what lay beneath the mount, the sandbox's own mount point
      }
      if (!S_ISDIR(status.stx_mode)) return unlink(parent, name);
      return enter(parent, name, status.stx_mode);
    }
  }

  // Detaches the mount at `name` (lazily: a process still using it keeps
  // it, the tree no longer holds it). The path is anchored at the parent's
  // descriptor, so nothing swapped in higher up is followed.
  bool detach(int parent, const std::string& name) {
    const std::string anchored = "/proc/self/fd/" + std::to_string(parent) + "/" + name;
    if (::umount2(anchored.c_str(), MNT_DETACH | UMOUNT_NOFOLLOW) != 0) {
      return fail("umount2", errno, name, " is a mount; left, never entered");
    }
    return true;
  }

  bool unlink(int parent, const std::string& name) {
    if (::unlinkat(parent, name.c_str(), 0) == 0 || errno == ENOENT) return true;
    return fail("unlinkat", errno, name);
  }

  // Opens the directory `name` without following a link, gives its owner
  // full access when it lacks it (removing entries needs write and search
  // permission, listing them read permission), lists it and pushes it.
  bool enter(int parent, const std::string& name, mode_t mode) {
    constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    UniqueFd directory(::openat(parent, name.c_str(), kFlags));
    if (!directory && errno == EACCES) {
      // Without read permission it cannot be opened to change its mode by
      // descriptor; AT_SYMLINK_NOFOLLOW refuses rather than follows a link
      // put in its place since the check above.
      if (::fchmodat(parent, name.c_str(), (mode & 07777) | S_IRWXU, AT_SYMLINK_NOFOLLOW) != 0) {
        return fail("fchmodat", errno, name);
      }
      directory.reset(::openat(parent, name.c_str(), kFlags));
    }
    if (!directory) return errno == ENOENT || fail("openat", errno, name);
    if ((mode & S_IRWXU) != S_IRWXU && ::fchmod(directory.get(), (mode & 07777) | S_IRWXU) != 0) {
      return fail("fchmod", errno, name);
    }
    struct stat identity {};
    if (::fstat(directory.get(), &identity) != 0) return fail("fstat", errno, name);
    Level level{std::move(directory), name, identity.st_dev, identity.st_ino, {}, true};
    if (!list(level.fd.get(), level.entries, name)) return false;
    levels_.push_back(std::move(level));
    if (levels_.size() > kOpenLevels) levels_[levels_.size() - 1 - kOpenLevels].fd.reset();
    return true;
  }

  // The directory at the top of the stack is as empty as the walk could
  // make it: it is popped and removed from its parent, which is told when
  // something was left.
  void leave_top() {
    Level left = std::move(levels_.back());
    levels_.pop_back();
    const int parent = levels_.empty() ? holder_ : reopened_top(left);
    if (parent < 0) {
      levels_.clear();  // the way up is lost: the rest stays, as reported
      return;
    }
    left.fd.reset();
    if (::unlinkat(parent, left.name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT) return;
    const int error = errno;
    // A directory left non-empty by a child's failure is no news.
    const bool no_news = !left.emptied && (error == ENOTEMPTY || error == EEXIST);
    if (!no_news) fail("unlinkat", error, left.name);
    if (!levels_.empty()) levels_.back().emptied = false;
  }

  // The descriptor of the directory at the top of the stack, opened again
  // through ".." of `child` (just popped from above it) when it was closed;
  // -1 when that fails, or leads to another directory than the one left.
  int reopened_top(const Level& child) {
    Level& top = levels_.back();
    if (top.fd) return top.fd.get();
    UniqueFd up(::openat(child.fd.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat identity {};
    if (!up) {
      fail("openat", errno, child.name, "/..");
      return -1;
    }
    if (::fstat(up.get(), &identity) != 0) {
      fail("fstat", errno, child.name, "/..");
      return -1;
    }
    if (identity.st_dev != top.device || identity.st_ino != top.inode) {
      fail_at("moved while the tree was removed; left",
              [&] { return path_of_level(levels_.size() - 1); });
      return -1;
    }
    top.fd = std::move(up);
    return top.fd.get();
  }

  // The names in the directory, without "." and "..", read straight from
  // the descriptor already open: no second descriptor and no stream to set
  // up for each directory of the tree.
  bool list(int directory, std::vector<std::string>& names, std::string_view name) {
    alignas(dirent64) char entries[16 * 1024];
    for (;;) {
      const ssize_t filled = ::getdents64(directory, entries, sizeof entries);
      if (filled == 0) return true;
      if (filled < 0) {
        if (errno == EINTR) continue;
        return fail("getdents64", errno, name);
      }
      for (ssize_t at = 0; at < filled;) {
        const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
        const std::string_view entry_name = entry->d_name;
        if (entry_name != "." && entry_name != "..") names.emplace_back(entry_name);
        at += entry->d_reclen;
      }
    }
  }

  int holder_;
  struct statx root_ {};
  fs::path root_path_;
  std::vector<Level> levels_;
  int failures_ = 0;
  std::string first_failure_;
};

}  // namespace

std::optional<std::string> remove_tree(const fs::path& given) noexcept {
  try {
    fs::path root = given.lexically_normal();
    if (!root.has_filename()) root = root.parent_path();  // "dir/" names "dir"
    if (root.empty() || root == root.root_path()) return std::nullopt;
    const std::string name = root.filename().string();
    if (name == "." || name == "..") return "remove_tree: refusing " + path_to_utf8(given);

    // The folder that holds the root may be reached through links: it is
    // where the tree lies, not part of it. O_PATH needs no permission on it.
    const fs::path parent_path = root.has_parent_path() ? root.parent_path() : fs::path(".");
    const UniqueFd parent(::open(parent_path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!parent) {
      if (errno == ENOENT) return std::nullopt;
      return os_error("open", errno) + " (" + path_to_utf8(parent_path) + ")";
    }
    struct statx status {};
    if (!entry_status(parent.get(), name.c_str(), status)) {
      if (errno == ENOENT) return std::nullopt;
      return os_error("statx", errno) + " (" + path_to_utf8(root) + ")";
    }
    TreeRemover remover(parent.get(), status, root);
    remover.remove(name);
    return remover.leftovers();
  } catch (const std::exception& error) {  // a path or a message out of memory
    return std::string("remove_tree: ") + error.what();
  }
}

}  // namespace golden_live
