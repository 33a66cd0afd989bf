// Removal on POSIX, from directory descriptors. Each directory is opened
// O_NOFOLLOW relative to its parent's descriptor after an lstat-style check,
// so a link anywhere in the tree, the root included, is unlinked and never
// followed, and no path below the root is looked up again by name from the
// top: a directory swapped for a link while the removal runs is not entered.
#include <dirent.h>
#include <fcntl.h>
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

namespace golden_live {
namespace {

namespace fs = std::filesystem;

// Owns one file descriptor.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  /// Closes the descriptor held and takes `fd` instead.
  void reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_;
};

// Removes one tree on one file system, counting what it could not remove.
class TreeRemover {
 public:
  explicit TreeRemover(dev_t device) : device_(device) {}

  // Removes `name` in the directory `parent` (which `path` names, for
  // messages). Returns false when something was left.
  bool remove_entry(int parent, const char* name, const fs::path& path) {
    struct stat status {};
    if (::fstatat(parent, name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
      return errno == ENOENT || fail("fstatat", errno, path);
    }
    if (!S_ISDIR(status.st_mode)) return unlink(parent, name, 0, path);
    // A file system mounted below is not ours to empty; rmdir says so.
    const bool emptied = status.st_dev != device_ || remove_contents(parent, name, status, path);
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
  bool unlink(int parent, const char* name, int flags, const fs::path& path) {
    if (::unlinkat(parent, name, flags) == 0 || errno == ENOENT) return true;
    return fail("unlinkat", errno, path);
  }

  // Opens the directory `name` without following a link, gives its owner
  // full access when it lacks it (removing entries needs write and search
  // permission, listing them read permission), and removes what it holds.
  bool remove_contents(int parent, const char* name, const struct stat& status,
                       const fs::path& path) {
    constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    Descriptor directory(::openat(parent, name, kFlags));
    if (!directory && errno == EACCES) {
      // Without read permission it cannot be opened to change its mode by
      // descriptor; AT_SYMLINK_NOFOLLOW refuses rather than follows a link
      // put in its place since the check above.
      if (::fchmodat(parent, name, (status.st_mode & 07777) | S_IRWXU, AT_SYMLINK_NOFOLLOW) != 0) {
        return fail("fchmodat", errno, path);
      }
      directory.reset(::openat(parent, name, kFlags));
    }
    if (!directory) return errno == ENOENT || fail("openat", errno, path);
    if ((status.st_mode & S_IRWXU) != S_IRWXU &&
        ::fchmod(directory.get(), (status.st_mode & 07777) | S_IRWXU) != 0) {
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

  dev_t device_;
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
    const Descriptor parent(::open(parent_path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!parent) {
      if (errno == ENOENT) return std::nullopt;
      TreeRemover report(0);
      report.fail("open", errno, parent_path);
      return report.leftovers();
    }
    struct stat status {};
    if (::fstatat(parent.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) return std::nullopt;
      TreeRemover report(0);
      report.fail("fstatat", errno, root);
      return report.leftovers();
    }
    TreeRemover remover(status.st_dev);
    remover.remove_entry(parent.get(), name.c_str(), root);
    return remover.leftovers();
  } catch (const std::exception& error) {  // a path or a message out of memory
    return std::string("remove_tree: ") + error.what();
  }
}

}  // namespace golden_live
