// Removal on POSIX, from directory descriptors. Each directory is opened
// O_NOFOLLOW relative to its parent's descriptor after an lstat-style check,
// so a link anywhere in the tree, the root included, is unlinked and never
// followed, and no path below the root is looked up again by name from the
// top: a directory swapped for a link while the removal runs is not entered.
// A mount inside the tree (a tool that bind-mounted a folder of the
// machine's into its sandbox) is detached where that is permitted, and
// never entered: its contents are not the tree's.
#include <dirent.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

// What the removal needs to know of an entry, without following a link:
// its type and mode, and the mount it lies on.
bool entry_status(int parent, const char* name, struct statx& status) {
  return ::statx(parent, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                 STATX_TYPE | STATX_MODE | STATX_MNT_ID, &status) == 0;
}

// Removes one tree on one mount, counting what it could not remove.
class TreeRemover {
 public:
  TreeRemover() = default;
  explicit TreeRemover(const struct statx& root) : root_(root) {}

  // Removes `name` in the directory `parent` (which `path` names, for
  // messages). Returns false when something was left.
  bool remove_entry(int parent, const char* name, const fs::path& path) {
    struct statx status {};
    if (!entry_status(parent, name, status)) return errno == ENOENT || fail("statx", errno, path);
    if (on_another_mount(status)) return detach(parent, name, path);
    if (!S_ISDIR(status.stx_mode)) return unlink(parent, name, 0, path);
    const bool emptied = remove_contents(parent, name, status.stx_mode, path);
    if (::unlinkat(parent, name, AT_REMOVEDIR) == 0 || errno == ENOENT) return true;
    // A directory left non-empty by a child's failure is no news.
    if (!emptied && (errno == ENOTEMPTY || errno == EEXIST)) return false;
    return fail("unlinkat", errno, path);
  }

  // Text for the caller, or none when nothing was left.
  std::optional<std::string> leftovers() const {
    if (failures_ == 0) return std::nullopt;
    if (failures_ == 1) return first_failure_;
    return first_failure_ + "; and " + std::to_string(failures_ - 1) + " more entries";
  }

  // A failure to be reported. Always false, so callers can return it.
  bool fail(const char* call, int error, const fs::path& path) {
    if (failures_++ == 0) {
      first_failure_ = os_error(call, error) + " (" + path_to_utf8(path) + ")";
    }
    return false;
  }

 private:
  // The mount id tells a bind mount of the same file system apart, which
  // the device number does not; kernels before 5.8 give only the device.
  bool on_another_mount(const struct statx& status) const {
    if ((status.stx_mask & STATX_MNT_ID) != 0 && (root_.stx_mask & STATX_MNT_ID) != 0) {
      return status.stx_mnt_id != root_.stx_mnt_id;
    }
    return status.stx_dev_major != root_.stx_dev_major ||
           status.stx_dev_minor != root_.stx_dev_minor;
  }

  // Detaches the mount at `name` (lazily: a process still using it keeps
  // it, the tree no longer holds it), then removes what lay beneath it, the
  // sandbox's own mount point. The path is anchored at the parent's
  // descriptor, so nothing swapped in higher up is followed.
  bool detach(int parent, const char* name, const fs::path& path) {
    const std::string anchored = "/proc/self/fd/" + std::to_string(parent) + "/" + name;
    if (::umount2(anchored.c_str(), MNT_DETACH | UMOUNT_NOFOLLOW) != 0) {
      return fail("umount2", errno, path.string() + " is a mount; left, never entered");
    }
    return remove_entry(parent, name, path);
  }

  bool unlink(int parent, const char* name, int flags, const fs::path& path) {
    if (::unlinkat(parent, name, flags) == 0 || errno == ENOENT) return true;
    return fail("unlinkat", errno, path);
  }

  // Opens the directory `name` without following a link, gives its owner
  // full access when it lacks it (removing entries needs write and search
  // permission, listing them read permission), and removes what it holds.
  bool remove_contents(int parent, const char* name, mode_t mode, const fs::path& path) {
    constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    UniqueFd directory(::openat(parent, name, kFlags));
    if (!directory && errno == EACCES) {
      // Without read permission it cannot be opened to change its mode by
      // descriptor; AT_SYMLINK_NOFOLLOW refuses rather than follows a link
      // put in its place since the check above.
      if (::fchmodat(parent, name, (mode & 07777) | S_IRWXU, AT_SYMLINK_NOFOLLOW) != 0) {
        return fail("fchmodat", errno, path);
      }
      directory.reset(::openat(parent, name, kFlags));
    }
    if (!directory) return errno == ENOENT || fail("openat", errno, path);
    if ((mode & S_IRWXU) != S_IRWXU && ::fchmod(directory.get(), (mode & 07777) | S_IRWXU) != 0) {
      return fail("fchmod", errno, path);
    }

    std::vector<std::string> names;
    if (!list(directory.get(), names, path)) return false;
    bool all_removed = true;
    for (const std::string& entry : names) {
      all_removed = remove_entry(directory.get(), entry.c_str(), path / entry) && all_removed;
    }
    return all_removed;
  }

  // The names in the directory, without "." and "..", read straight from
  // the descriptor already open: no second descriptor and no stream to set
  // up for each directory of the tree.
  bool list(int directory, std::vector<std::string>& names, const fs::path& path) {
    alignas(dirent64) char entries[16 * 1024];
    for (;;) {
      const ssize_t filled = ::getdents64(directory, entries, sizeof entries);
      if (filled == 0) return true;
      if (filled < 0) {
        if (errno == EINTR) continue;
        return fail("getdents64", errno, path);
      }
      for (ssize_t at = 0; at < filled;) {
        const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
        at += entry->d_reclen;
      }
    }
  }

  struct statx root_ {};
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
      TreeRemover report;
      report.fail("open", errno, parent_path);
      return report.leftovers();
    }
    struct statx status {};
    if (!entry_status(parent.get(), name.c_str(), status)) {
      if (errno == ENOENT) return std::nullopt;
      TreeRemover report;
      report.fail("statx", errno, root);
      return report.leftovers();
    }
    TreeRemover remover(status);
    remover.remove_entry(parent.get(), name.c_str(), root);
    return remover.leftovers();
  } catch (const std::exception& error) {  // a path or a message out of memory
    return std::string("remove_tree: ") + error.what();
  }
}

}  // namespace golden_live
