#pragma once

// Makes a path that nobody can remove, for the tests of what the suite says
// when a sandbox cannot be removed, and undoes it afterwards.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>

namespace golden_live_faults {

/// Sets or clears the immutable attribute of `path` (what `chattr +i` sets):
/// while it is set, nobody, root included, can remove or rename the file, or
/// add or remove an entry of the directory. Returns false when this file
/// system or this user cannot (it needs CAP_LINUX_IMMUTABLE and a file
/// system that keeps the attribute, such as ext4 or xfs).
inline bool set_immutable(const std::filesystem::path& path, bool immutable) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;  // the kernel reads and writes an int, whatever the macro says
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (done) {
    flags = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return done;
}

}  // namespace golden_live_faults
