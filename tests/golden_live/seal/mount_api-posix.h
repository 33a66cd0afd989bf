#pragma once

// Linux only: the kernel's mount API, which glibc 2.36 does not wrap, for
// the children of sealed starts. Everything here may run on a child's side
// (see `CHILD_SIDE`).
#if defined(__linux__)
#include <fcntl.h>
#include <linux/mount.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#if defined(__linux__) && defined(SYS_fsopen) && defined(SYS_mount_setattr)
#define GOLDEN_LIVE_CAN_SEAL 1

// A sealed start's child runs on a stack of its own in its parent's memory
// until it executes or ends, as posix_spawn's does: nothing on its side is
// instrumented by a sanitizer, whose bookkeeping belongs to the parent's
// thread.
#define CHILD_SIDE __attribute__((no_sanitize("address", "thread", "undefined")))

namespace golden_live::mount_api {

CHILD_SIDE inline int fs_open(const char* type) {
  return static_cast<int>(::syscall(SYS_fsopen, type, FSOPEN_CLOEXEC));
}
CHILD_SIDE inline int fs_config(int fs, unsigned command, const char* key, const char* value) {
  return static_cast<int>(::syscall(SYS_fsconfig, fs, command, key, value, 0));
}
CHILD_SIDE inline int fs_mount(int fs) {
  return static_cast<int>(::syscall(SYS_fsmount, fs, FSMOUNT_CLOEXEC, 0));
}
CHILD_SIDE inline int move_mount_to(int mount, const char* path) {
  return static_cast<int>(
      ::syscall(SYS_move_mount, mount, "", AT_FDCWD, path, MOVE_MOUNT_F_EMPTY_PATH));
}
CHILD_SIDE inline int open_tree_clone(const char* path) {
  return static_cast<int>(
      ::syscall(SYS_open_tree, AT_FDCWD, path, OPEN_TREE_CLONE | OPEN_TREE_CLOEXEC | AT_RECURSIVE));
}
CHILD_SIDE inline int set_mount_attributes(int mount, unsigned long long set) {
  mount_attr attributes{};
  attributes.attr_set = set;
  return static_cast<int>(
      ::syscall(SYS_mount_setattr, mount, "", AT_EMPTY_PATH, &attributes, sizeof attributes));
}
CHILD_SIDE inline int set_mount_attributes_at(const char* path, unsigned long long set) {
  mount_attr attributes{};
  attributes.attr_set = set;
  return static_cast<int>(
      ::syscall(SYS_mount_setattr, AT_FDCWD, path, 0, &attributes, sizeof attributes));
}
/// Every mount read-only, without devices and set-user-ID programs.
CHILD_SIDE inline int make_everything_read_only() {
  mount_attr attributes{};
  attributes.attr_set = MOUNT_ATTR_RDONLY | MOUNT_ATTR_NODEV | MOUNT_ATTR_NOSUID;
  attributes.propagation = MS_PRIVATE;
  return static_cast<int>(
      ::syscall(SYS_mount_setattr, AT_FDCWD, "/", AT_RECURSIVE, &attributes, sizeof attributes));
}

}  // namespace golden_live::mount_api

#endif
