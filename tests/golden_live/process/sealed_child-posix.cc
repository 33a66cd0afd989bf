// A sealed start on Linux: fork, then in the child a mount namespace of its
// own, built with the kernel's mount API from system calls alone, and the
// program executed in it.
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include "process/sealed_child.h"
#if defined(__linux__)
#include <linux/mount.h>
#include <linux/securebits.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>
#include <utility>

#include "process/child_list.h"
#include "system/system_error.h"

namespace golden_live {
namespace {

namespace fs = std::filesystem;

#if defined(__linux__) && defined(SYS_fsopen) && defined(SYS_mount_setattr)
#define GOLDEN_LIVE_CAN_SEAL 1

// The child runs on a stack of its own in its parent's memory until execve,
// as posix_spawn's does: nothing on its side is instrumented by a sanitizer,
// whose bookkeeping belongs to the parent's thread.
#define CHILD_SIDE __attribute__((no_sanitize("address", "thread", "undefined")))

// The mount API's calls, which glibc 2.36 does not wrap.
CHILD_SIDE int fs_open(const char* type) {
  return static_cast<int>(::syscall(SYS_fsopen, type, FSOPEN_CLOEXEC));
}
CHILD_SIDE int fs_config(int fs, unsigned command, const char* key, const char* value) {
  return static_cast<int>(::syscall(SYS_fsconfig, fs, command, key, value, 0));
}
CHILD_SIDE int fs_mount(int fs) {
  return static_cast<int>(::syscall(SYS_fsmount, fs, FSMOUNT_CLOEXEC, 0));
}
CHILD_SIDE int move_mount_to(int mount, const char* path) {
  return static_cast<int>(
      ::syscall(SYS_move_mount, mount, "", AT_FDCWD, path, MOVE_MOUNT_F_EMPTY_PATH));
}
CHILD_SIDE int open_tree_clone(const char* path) {
  return static_cast<int>(
      ::syscall(SYS_open_tree, AT_FDCWD, path, OPEN_TREE_CLONE | OPEN_TREE_CLOEXEC));
}
CHILD_SIDE int make_everything_read_only() {
  mount_attr attributes{};
  attributes.attr_set = MOUNT_ATTR_RDONLY;
  attributes.propagation = MS_PRIVATE;
  return static_cast<int>(
      ::syscall(SYS_mount_setattr, AT_FDCWD, "/", AT_RECURSIVE, &attributes, sizeof attributes));
}

// What the child tells its parent through the report socket: that its
// mount namespace is made (a descriptor of it comes with the message), or
// the step that failed.
struct ChildReport {
  int step;   // kNamespaceMade, or the index of the failed step's name
  int error;  // errno of the failed step
};
constexpr int kNamespaceMade = -1;

enum Step : int {
  kSetpgid,
  kUnshare,
  kOpenTree,
  kOpenFolder,
  kReadOnly,
  kAttachLayers,
  kOverlayOpen,
  kOverlayConfig,
  kOverlayMount,
  kOverlayAttach,
  kAttachHome,
  kNamespaceOpen,
  kDropCapabilities,
  kRedirect,
  kChdir,
  kExecute,
};
constexpr const char* kStepNames[] = {
    "setpgid",
    "unshare(CLONE_NEWNS)",
    "open_tree of the sandbox home",
    "open of a shadowed folder",
    "mount_setattr (everything read-only)",
    "move_mount of the private layers",
    "fsopen(overlay)",
    "fsconfig of an overlay",
    "fsmount of an overlay",
    "move_mount of an overlay",
    "move_mount of the sandbox home",
    "open of /proc/self/ns/mnt",
    "prctl (dropping capabilities)",
    "dup2",
    "chdir",
    "execve",
};

// An overlay over one shadowed folder, as the child mounts it: every path
// is made before the fork but the lower one's, which names a descriptor the
// child opens (an overlay takes its layers from the mount namespace that
// mounts it) before any overlay hides the folder.
struct Layer {
  const char* folder;
  std::string upper;
  std::string work;
  char lower[32];  // "/proc/self/fd/<n>"
};

// "/proc/self/fd/<fd>" into `text`, without allocating.
CHILD_SIDE void name_descriptor(int fd, char (&text)[32]) {
  constexpr char kPrefix[] = "/proc/self/fd/";
  std::memcpy(text, kPrefix, sizeof kPrefix - 1);
  char digits[12];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + fd % 10);
    fd /= 10;
  } while (fd > 0);
  char* at = text + sizeof kPrefix - 1;
  while (count > 0) *at++ = digits[--count];
  *at = '\0';
}

struct ChildPlan {
  const char* home;
  int layers_fd;
  mutable std::vector<Layer> layers;  // the child writes the lower names
};

// Tells the parent which step failed, and ends the child.
[[noreturn]] CHILD_SIDE void report_failure(int report, int step) {
  const ChildReport failed{step, errno};
  (void)!::write(report, &failed, sizeof failed);
  ::_exit(127);
}

// The child's side, from the fork to execve: system calls only, no memory
// allocated, no lock taken. Reports the namespace it made, then either
// executes `start` (which closes the report pipe) or reports the failed
// step and exits.
[[noreturn]] CHILD_SIDE void seal_and_execute(const ChildPlan& plan, const SealedStart* start,
                                              int report) {
  const auto fail = [report](Step step) { report_failure(report, step); };
  if (::setpgid(0, 0) != 0) fail(kSetpgid);
  if (::unshare(CLONE_NEWNS) != 0) fail(kUnshare);
  // The home as it is, taken before everything turns read-only.
  const int home = open_tree_clone(plan.home);
  if (home < 0) fail(kOpenTree);
  for (Layer& layer : plan.layers) {
    const int folder = ::open(layer.folder, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) fail(kOpenFolder);
    name_descriptor(folder, layer.lower);
  }
  if (make_everything_read_only() != 0) fail(kReadOnly);
  // An overlay's layers must be attached in the namespace that mounts it:
  // they go under the home's path, where the home itself covers them.
  if (move_mount_to(plan.layers_fd, plan.home) != 0) fail(kAttachLayers);
  for (const Layer& layer : plan.layers) {
    const int overlay = fs_open("overlay");
    if (overlay < 0) fail(kOverlayOpen);
    if (fs_config(overlay, FSCONFIG_SET_STRING, "lowerdir", layer.lower) != 0 ||
        fs_config(overlay, FSCONFIG_SET_STRING, "upperdir", layer.upper.c_str()) != 0 ||
        fs_config(overlay, FSCONFIG_SET_STRING, "workdir", layer.work.c_str()) != 0 ||
        fs_config(overlay, FSCONFIG_SET_FLAG, "userxattr", nullptr) != 0 ||
        fs_config(overlay, FSCONFIG_CMD_CREATE, nullptr, nullptr) != 0) {
      fail(kOverlayConfig);
    }
    const int mounted = fs_mount(overlay);
    if (mounted < 0) fail(kOverlayMount);
    if (move_mount_to(mounted, layer.folder) != 0) fail(kOverlayAttach);
    ::close(mounted);
    ::close(overlay);
  }
  if (move_mount_to(home, plan.home) != 0) fail(kAttachHome);
  // The parent holds the namespace from here on: while it does, no other
  // namespace can take its number, which is how the parent knows what the
  // tool left behind.
  const int ns = ::open("/proc/self/ns/mnt", O_RDONLY | O_CLOEXEC);
  if (ns < 0) fail(kNamespaceOpen);
  ChildReport made{kNamespaceMade, 0};
  iovec data{&made, sizeof made};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr message{};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  cmsghdr* rights = CMSG_FIRSTHDR(&message);
  rights->cmsg_level = SOL_SOCKET;
  rights->cmsg_type = SCM_RIGHTS;
  rights->cmsg_len = CMSG_LEN(sizeof(int));
  std::memcpy(CMSG_DATA(rights), &ns, sizeof ns);
  if (::sendmsg(report, &message, MSG_NOSIGNAL) < 0) fail(kNamespaceOpen);
  ::close(ns);

  // No capability survives into the tool, even as root of the namespace:
  // it can neither undo these mounts nor make new ones.
  for (int capability = 0; capability < 64; ++capability) {
    if (::prctl(PR_CAPBSET_DROP, capability, 0, 0, 0) != 0 && errno != EINVAL) {
      fail(kDropCapabilities);
    }
  }
  if (::prctl(PR_SET_SECUREBITS,
              SECBIT_NOROOT | SECBIT_NOROOT_LOCKED | SECBIT_NO_SETUID_FIXUP |
                  SECBIT_NO_SETUID_FIXUP_LOCKED | SECBIT_KEEP_CAPS_LOCKED,
              0, 0, 0) != 0 ||
      ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
    fail(kDropCapabilities);
  }
  if (start == nullptr) ::_exit(0);  // a probe

  for (int target = 0; target < 3; ++target) {
    if (::dup2(start->stdio[target], target) < 0) fail(kRedirect);
  }
  if (::chdir(start->working_directory != nullptr ? start->working_directory : plan.home) != 0) {
    fail(kChdir);
  }
  // The three streams and nothing else reach the tool; the report pipe
  // stays open until execve succeeds.
  (void)::syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC);
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  for (int signal = 1; signal < NSIG; ++signal) {
    if (signal != SIGKILL && signal != SIGSTOP) (void)::sigaction(signal, &default_action, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  (void)::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::execve(start->program, start->argv, start->envp);
  report_failure(report, kExecute);
}

std::string step_error(const ChildReport& report) {
  const bool known = report.step >= 0 && report.step < static_cast<int>(std::size(kStepNames));
  return os_error(known ? kStepNames[report.step] : "a sealed start", report.error);
}

// A private, size-bounded file system for what the tool writes into the
// shadowed folders, with an upper and a work folder for each; detached, so
// that nothing but its descriptor reaches it.
common::Expected<UniqueFd> make_layers(std::size_t count) {
  const UniqueFd fs(fs_open("tmpfs"));
  if (!fs) return common::Failure{os_error("fsopen(tmpfs)", errno)};
  if (fs_config(fs.get(), FSCONFIG_SET_STRING, "size", "64m") != 0 ||
      fs_config(fs.get(), FSCONFIG_SET_STRING, "mode", "0700") != 0 ||
      fs_config(fs.get(), FSCONFIG_CMD_CREATE, nullptr, nullptr) != 0) {
    return common::Failure{os_error("fsconfig(tmpfs)", errno)};
  }
  UniqueFd layers(fs_mount(fs.get()));
  if (!layers) return common::Failure{os_error("fsmount(tmpfs)", errno)};
  for (std::size_t i = 0; i < count; ++i) {
    const std::string folder = std::to_string(i);
    for (const std::string& name : {folder, folder + "/upper", folder + "/work"}) {
      if (::mkdirat(layers.get(), name.c_str(), 0700) != 0) {
        return common::Failure{os_error("mkdirat in the private layers", errno)};
      }
    }
  }
  return layers;
}

ChildPlan child_plan(const SealPlan& plan, int layers_fd) {
  ChildPlan child{plan.writable.c_str(), layers_fd, {}};
  child.layers.reserve(plan.shadowed.size());
  const std::string layers = "/proc/self/fd/" + std::to_string(layers_fd) + "/";
  for (std::size_t i = 0; i < plan.shadowed.size(); ++i) {
    child.layers.push_back(Layer{plan.shadowed[i].c_str(),
                                 layers + std::to_string(i) + "/upper",
                                 layers + std::to_string(i) + "/work",
                                 {}});
  }
  return child;
}

// Reads the child's reports to the end: a descriptor of the namespace it
// made, or the step that failed.
common::Expected<UniqueFd> read_reports(int report) {
  UniqueFd ns;
  for (;;) {
    ChildReport next{};
    iovec data{&next, sizeof next};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t n = ::recvmsg(report, &message, MSG_CMSG_CLOEXEC);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (n != sizeof next) return common::Failure{"a sealed start: a short report from the child"};
    if (next.step != kNamespaceMade) return common::Failure{step_error(next)};
    const cmsghdr* rights = CMSG_FIRSTHDR(&message);
    if (rights == nullptr || rights->cmsg_type != SCM_RIGHTS) {
      return common::Failure{"a sealed start: the child's namespace did not come with its report"};
    }
    int fd = -1;
    std::memcpy(&fd, CMSG_DATA(rights), sizeof fd);
    ns.reset(fd);
  }
  if (!ns) return common::Failure{"a sealed start: the child ended without a word"};
  return ns;
}

void reap(pid_t pid) {
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

// What the child is given, through its one argument.
struct ChildArguments {
  const ChildPlan* plan;
  const SealedStart* start;
  int report;
};

CHILD_SIDE int child_main(void* arguments) {
  const auto* given = static_cast<const ChildArguments*>(arguments);
  seal_and_execute(*given->plan, given->start, given->report);
}

// The child's stack: what seal_and_execute needs, with room to spare.
constexpr std::size_t kChildStack = std::size_t{64} << 10;

// Starts the child that `seal_and_execute` makes; `start` null: a probe.
// Like posix_spawn, it shares this program's memory and this thread waits
// until it has executed the program or failed (CLONE_VM | CLONE_VFORK):
// copying the program's page tables for every run would cost more than
// the rest of the seal. Every signal is blocked meanwhile, so that no
// handler of this program runs on the child's side.
common::Expected<std::pair<pid_t, UniqueFd>> fork_sealed(const ChildPlan& plan,
                                                         const SealedStart* start) {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
    return common::Failure{os_error("socketpair", errno)};
  }
  UniqueFd read_end(ends[0]);
  UniqueFd write_end(ends[1]);
  const std::unique_ptr<char[]> stack(new char[kChildStack]);
  ChildArguments arguments{&plan, start, write_end.get()};
  sigset_t all, before;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &before);
  const pid_t pid =
      ::clone(child_main, stack.get() + kChildStack, CLONE_VM | CLONE_VFORK | SIGCHLD, &arguments);
  const int clone_error = errno;
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (pid < 0) return common::Failure{os_error("clone", clone_error)};
  write_end.reset();
  common::Expected<UniqueFd> ns = read_reports(read_end.get());
  if (!ns) {
    reap(pid);
    return common::Failure{ns.error()};
  }
  return std::pair{pid, std::move(*ns)};
}

#endif

}  // namespace

#ifdef GOLDEN_LIVE_CAN_SEAL

common::Expected<SealedChild> SealedChild::start(const SealPlan& plan, const SealedStart& start) {
  common::Expected<UniqueFd> layers = make_layers(plan.shadowed.size());
  if (!layers) return common::Failure{layers.error()};
  const ChildPlan child = child_plan(plan, layers->get());
  auto forked = fork_sealed(child, &start);
  if (!forked) return common::Failure{forked.error()};
  auto& [pid, ns] = *forked;
  struct stat identity {};
  if (::fstat(ns.get(), &identity) != 0) {
    ::kill(pid, SIGKILL);
    reap(pid);
    return common::Failure{os_error("fstat of the tool's namespace", errno)};
  }
  return SealedChild(pid, std::move(*layers), std::move(ns), identity, plan);
}

std::optional<std::string> SealedChild::probe(const SealPlan& plan) {
  common::Expected<UniqueFd> layers = make_layers(plan.shadowed.size());
  if (!layers) return layers.error();
  auto forked = fork_sealed(child_plan(plan, layers->get()), nullptr);
  if (!forked) return forked.error();
  int status = 0;
  while (::waitpid(forked->first, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "a sealed start: the probe failed";
  return std::nullopt;
}

std::pair<std::vector<fs::path>, std::size_t> SealedChild::written_outside() const {
  std::vector<fs::path> named;
  std::size_t count = 0;
  // Depth first, in name order; a folder is named only when it holds
  // nothing (made empty, or all of it removed), else what is in it is.
  struct Walker {
    std::vector<fs::path>& named;
    std::size_t& count;
    void walk(int directory, const fs::path& shown) const {
      const std::unique_ptr<DIR, int (*)(DIR*)> listing(::fdopendir(directory), ::closedir);
      if (!listing) {
        ::close(directory);
        return;
      }
      std::vector<std::string> names;
      while (const dirent* entry = ::readdir(listing.get())) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
      }
      std::sort(names.begin(), names.end());
      for (const std::string& name : names) {
        struct stat status {};
        if (::fstatat(::dirfd(listing.get()), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
          continue;
        }
        const fs::path path = shown / name;
        if (S_ISDIR(status.st_mode)) {
          const int inner =
              ::openat(::dirfd(listing.get()), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
          const std::size_t before = count;
          if (inner >= 0) walk(inner, path);
          if (count != before) continue;
        }
        if (count++ < kMostWritesNamed) named.push_back(path);
      }
    }
  };
  const Walker walker{named, count};
  for (std::size_t i = 0; i < plan_->shadowed.size(); ++i) {
    const int upper = ::openat(layers_.get(), (std::to_string(i) + "/upper").c_str(),
                               O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (upper >= 0) walker.walk(upper, plan_->shadowed[i]);
  }
  const std::size_t more = count - named.size();
  return {std::move(named), more};
}

unsigned SealedChild::end_leftovers() const {
  // Each round kills what is this program's child now; what those had
  // started becomes this program's in turn, so a chain of any depth ends
  // in as many rounds. Unreaped, a pid cannot be reused: no stranger is hit.
  unsigned killed = 0;
  for (bool found = true; found;) {
    found = false;
    for (const int pid : children_of_main_thread()) {
      if (pid == pid_) continue;
      struct stat ns {};
      const std::string link = "/proc/" + std::to_string(pid) + "/ns/mnt";
      if (::stat(link.c_str(), &ns) != 0 || ns.st_dev != ns_identity_.st_dev ||
          ns.st_ino != ns_identity_.st_ino) {
        continue;
      }
      ::kill(pid, SIGKILL);
      reap(pid);
      ++killed;
      found = true;
    }
  }
  return killed;
}

#else

common::Expected<SealedChild> SealedChild::start(const SealPlan&, const SealedStart&) {
  return common::Failure{"sealed runs need Linux"};
}
std::optional<std::string> SealedChild::probe(const SealPlan&) { return "sealed runs need Linux"; }
std::pair<std::vector<fs::path>, std::size_t> SealedChild::written_outside() const { return {}; }
unsigned SealedChild::end_leftovers() const { return 0; }

#endif

}  // namespace golden_live
