/*
 * Builds a view's /dev from a fresh tmpfs and cloned device nodes, and can lay empty read-only
 * mounts over the runtime folders. take_view_devices must run first, while the host's nodes can
 * still be reached by path, since the second step mounts over /dev. The descriptors pass between
 * them in `nodes`, in the order of kViewDevices. Both stop at the first failure and return a text
 * that names it.
 */
#include "seal/view_devices-posix.h"

#ifdef GOLDEN_LIVE_CAN_SEAL

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <initializer_list>

namespace golden_live {

using namespace mount_api;

namespace {

// "/dev/<name>" into `path`, without allocating.
CHILD_SIDE void dev_path(const char* name, char (&path)[32]) {
  constexpr char kPrefix[] = "/dev/";
  int at = 0;
  for (const char* c = kPrefix; *c != '\0'; ++c) path[at++] = *c;
  // Keeps the last byte for the terminator: the prefix takes 5 of the 32, so a name of up to 26
  // characters fits and a longer one is cut.
  for (const char* c = name; *c != '\0' && at < 31; ++c) path[at++] = *c;
  path[at] = '\0';
}

// A small tmpfs, read-only once `read_only` is set: a detached mount.
CHILD_SIDE int small_tmpfs(const char* mode) {
  const int fs = fs_open("tmpfs");
  if (fs < 0) return -1;
  // The limits leave ample room for /dev: five mount points, four links and one folder take ten of
  // the 64 inodes, besides the root.
  if (fs_config(fs, FSCONFIG_SET_STRING, "mode", mode) != 0 ||
      fs_config(fs, FSCONFIG_SET_STRING, "size", "64k") != 0 ||
      fs_config(fs, FSCONFIG_SET_STRING, "nr_inodes", "64") != 0 ||
      fs_config(fs, FSCONFIG_CMD_CREATE, nullptr, nullptr) != 0) {
    ::close(fs);
    return -1;
  }
  const int mount = fs_mount(fs);
  ::close(fs);
  return mount;
}

// An empty, read-only folder of the view's own over `folder`, if the view
// has that folder as a folder (not a link to another).
CHILD_SIDE const char* empty_over(const char* folder) {
  struct stat status {};
  // A missing folder or a link counts as success, with nothing mounted; lstat is what lets a link
  // be told from a folder.
  if (::lstat(folder, &status) != 0 || !S_ISDIR(status.st_mode)) return nullptr;
  const int empty = small_tmpfs("0755");
  if (empty < 0) return "a tmpfs for an empty runtime folder";
  // The attributes are set while the mount is still detached, so the folder is never writable once
  // it shows in the view.
  if (set_mount_attributes(empty, MOUNT_ATTR_RDONLY | MOUNT_ATTR_NODEV | MOUNT_ATTR_NOSUID |
                                      MOUNT_ATTR_NOEXEC) != 0 ||
      move_mount_to(empty, folder) != 0) {
    return "mounting an empty runtime folder";
  }
  ::close(empty);
  return nullptr;
}

}  // namespace

CHILD_SIDE const char* take_view_devices(int (&nodes)[kViewDeviceCount]) {
  for (int i = 0; i < kViewDeviceCount; ++i) {
    char path[32];
    dev_path(kViewDevices[i], path);
    nodes[i] = open_tree_clone(path);
    if (nodes[i] < 0) return "open_tree of a device node";
  }
  return nullptr;
}

CHILD_SIDE const char* mount_view_devices_and_run(const int (&nodes)[kViewDeviceCount],
                                                  bool empty_run) {
  const int dev = small_tmpfs("0755");
  if (dev < 0) return "a tmpfs for /dev";
  if (move_mount_to(dev, "/dev") != 0) return "move_mount of /dev";
  ::close(dev);
  for (int i = 0; i < kViewDeviceCount; ++i) {
    char path[32];
    dev_path(kViewDevices[i], path);
    // A device node is mounted over an existing file, so an empty one is created for each in the
    // new tmpfs.
    const int file = ::open(path, O_CREAT | O_WRONLY | O_CLOEXEC, 0666);
    if (file < 0) return "a file in /dev to mount a device on";
    ::close(file);
    if (move_mount_to(nodes[i], path) != 0) return "move_mount of a device node";
    ::close(nodes[i]);
  }
  // The links go through /proc/self, so they lead to the descriptors of whichever process opens
  // them.
  if (::symlink("/proc/self/fd", "/dev/fd") != 0 ||
      ::symlink("/proc/self/fd/0", "/dev/stdin") != 0 ||
      ::symlink("/proc/self/fd/1", "/dev/stdout") != 0 ||
      ::symlink("/proc/self/fd/2", "/dev/stderr") != 0 || ::mkdir("/dev/shm", 0755) != 0) {
    return "the links and folders of /dev";
  }
  // Read-only comes last, because the files, links and folder above had to be created in this
  // mount.
  if (set_mount_attributes_at("/dev", MOUNT_ATTR_RDONLY | MOUNT_ATTR_NOSUID | MOUNT_ATTR_NOEXEC) !=
      0) {
    return "mount_setattr of /dev";
  }
  if (!empty_run) return nullptr;
  for (const char* folder : {"/run", "/var/run"}) {
    if (const char* failed = empty_over(folder)) return failed;
  }
  return nullptr;
}

}  // namespace golden_live

#endif
