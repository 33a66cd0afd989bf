// Writing beneath a folder on POSIX: a walk of descriptors, one name at a
// time, each opened from the descriptor of the folder before it. Two walls
// keep a link from being followed. The one every kernel has: each step
// opens a single name (never "..") with O_NOFOLLOW, which refuses a link.
// The second, where Linux has openat2 (5.6 and later): RESOLVE_BENEATH and
// RESOLVE_NO_SYMLINKS, with which the kernel itself refuses any link and
// any way out of the folder the step starts from.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#ifdef SYS_openat2
#include <linux/openat2.h>
#endif

#include <cerrno>
#include <cstdint>
#include <string>

#include "system/paths.h"
#include "system/system_error.h"
#include "system/unique_fd.h"
#include "system/write_all.h"
#include "system/write_beneath.h"

namespace golden_live {
namespace {

namespace fs = std::filesystem;

// Opens the single name `name` in the folder `at`, never through a link;
// `call` is set to the system call that answered, for the error.
int open_step(int at, const char* name, int flags, mode_t mode, const char*& call) {
#ifdef SYS_openat2
  open_how how{};
  how.flags = static_cast<std::uint64_t>(flags | O_NOFOLLOW | O_CLOEXEC);
  how.mode = (flags & O_CREAT) != 0 ? mode : 0;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  const long fd = ::syscall(SYS_openat2, at, name, &how, sizeof how);
  // ENOSYS: a kernel before 5.6; EPERM: a container's filter that forbids
  // the call. The plain step then answers, with its own error if any.
  if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) {
    call = "openat2";
    return static_cast<int>(fd);
  }
#endif
  call = "openat";
  return ::openat(at, name, flags | O_NOFOLLOW | O_CLOEXEC, mode);
}

// The failure of `call` on `reached`, the part of the path the walk got
// to: the name `name` in the folder `at`, which is said to be a link when
// it is one (a refused link gives ELOOP, or ENOTDIR where a folder was
// wanted).
std::string step_failure(const char* call, int error, int at, const char* name,
                         const fs::path& reached) {
  struct stat status {};
  const bool link = (error == ELOOP || error == ENOTDIR) &&
                    ::fstatat(at, name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                    S_ISLNK(status.st_mode);
  return os_error(call, error) + " (" + path_to_utf8(reached) +
         (link ? " is a link, never followed)" : ")");
}

// The folder `relative` below `root`, opened one name at a time, each made
// when it is missing.
common::Expected<UniqueFd> folder_beneath(const fs::path& root, const fs::path& relative) {
  UniqueFd at(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!at) return common::Failure{os_error("open", errno) + " (" + path_to_utf8(root) + ")"};
  fs::path reached = root;
  for (const fs::path& part : relative) {
    if (part.empty() || part == ".") continue;
    if (part == ".." || part.has_root_directory()) {
      return common::Failure{"the path leads out of " + path_to_utf8(root)};
    }
    reached /= part;
    // mkdirat never follows a link in the name's place: that stays, and
    // the step below refuses it.
    if (::mkdirat(at.get(), part.c_str(), 0777) != 0 && errno != EEXIST) {
      return common::Failure{step_failure("mkdirat", errno, at.get(), part.c_str(), reached)};
    }
    const char* call = nullptr;
    UniqueFd next(open_step(at.get(), part.c_str(), O_RDONLY | O_DIRECTORY, 0, call));
    if (!next) {
      return common::Failure{step_failure(call, errno, at.get(), part.c_str(), reached)};
    }
    at = std::move(next);
  }
  return at;
}

}  // namespace

bool is_link(const fs::path& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

common::Expected<common::Done> make_directories_beneath(const fs::path& root,
                                                        const fs::path& relative) {
  auto folder = folder_beneath(root, relative);
  if (!folder) {
    return common::Failure{"cannot create directory " + path_to_utf8(root / relative) + ": " +
                           folder.error()};
  }
  return common::Done{};
}

common::Expected<common::Done> write_file_beneath(const fs::path& root, const fs::path& relative,
                                                  std::string_view bytes) {
  const fs::path path = root / relative;
  const std::string failure = "cannot write " + path_to_utf8(path) + ": ";
  auto folder = folder_beneath(root, relative.parent_path());
  if (!folder) return common::Failure{failure + folder.error()};
  const fs::path name = relative.filename();
  if (name.empty() || name == "." || name == "..") {
    return common::Failure{failure + "the path names no file below " + path_to_utf8(root)};
  }
  // O_NONBLOCK: a named pipe in the file's place fails at once (ENXIO)
  // instead of waiting for a reader; only a regular file is written.
  const char* call = nullptr;
  UniqueFd file(
      open_step(folder->get(), name.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK, 0666, call));
  if (!file) {
    return common::Failure{failure + step_failure(call, errno, folder->get(), name.c_str(), path)};
  }
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) return common::Failure{failure + os_error("fstat", errno)};
  if (!S_ISREG(status.st_mode)) return common::Failure{failure + "not a regular file"};
  if (::ftruncate(file.get(), 0) != 0) {
    return common::Failure{failure + os_error("ftruncate", errno)};
  }
  if (const int error = write_all(file.get(), bytes)) {
    return common::Failure{failure + os_error("write", error)};
  }
  if (::close(file.release()) != 0) return common::Failure{failure + os_error("close", errno)};
  return common::Done{};
}

}  // namespace golden_live
