// The run's seal on Linux: a waiter, a process that makes the namespaces,
// and the program itself as the first process of the new PID namespace.
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/securebits.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

#include "process/sealed_child.h"
#include "process/sealed_run.h"
#include "process/sealed_view.h"
#include "system/system_error.h"
#include "system/unique_directory.h"
#include "system/unique_fd.h"

namespace golden_live {
namespace {

namespace fs = std::filesystem;

#if defined(__linux__)

// The folders a tool must not change but may well write into by mistake:
// the caller's home (as HOME names it, and as the password database does),
// the temporary folders, and what the caller adds. Each existing folder
// once, by its real path, not "/" (everything is read-only anyway); a folder
// inside another one on the same file system is covered by that one.
std::vector<fs::path> shadowed_folders(const std::vector<fs::path>& also) {
  std::vector<fs::path> candidates = also;
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    candidates.emplace_back(home);
  }
  if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr) {
    candidates.emplace_back(entry->pw_dir);
  }
  if (auto temporary = temporary_directory()) candidates.push_back(*temporary);
  candidates.emplace_back("/tmp");

  std::vector<std::pair<fs::path, dev_t>> found;
  for (const fs::path& candidate : candidates) {
    std::error_code error;
    fs::path real = fs::canonical(candidate, error);
    struct stat status {};
    if (error || real == real.root_path() || ::stat(real.c_str(), &status) != 0 ||
        !S_ISDIR(status.st_mode)) {
      continue;
    }
    found.emplace_back(std::move(real), status.st_dev);
  }
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  std::vector<fs::path> folders;
  for (const auto& [path, device] : found) {
    const bool covered = std::any_of(found.begin(), found.end(), [&](const auto& other) {
      const auto [end, _] =
          std::mismatch(other.first.begin(), other.first.end(), path.begin(), path.end());
      return other.first != path && end == other.first.end() && other.second == device;
    });
    if (!covered) folders.push_back(path);
  }
  return folders;
}

// Brings up the loopback interface of the calling thread's network.
std::string loopback_up() {
  const UniqueFd socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!socket) return os_error("socket", errno);
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  if (::ioctl(socket.get(), SIOCGIFFLAGS, &request) != 0) return os_error("SIOCGIFFLAGS", errno);
  request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
  if (::ioctl(socket.get(), SIOCSIFFLAGS, &request) != 0) return os_error("SIOCSIFFLAGS", errno);
  return {};
}

std::string write_text(const char* path, const std::string& text) {
  const UniqueFd file(::open(path, O_WRONLY | O_CLOEXEC));
  if (!file) return os_error((std::string("open ") + path).c_str(), errno);
  if (::write(file.get(), text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    return os_error((std::string("write ") + path).c_str(), errno);
  }
  return {};
}

// The signals a waiter passes on to the process it waits for.
sigset_t passed_on() {
  sigset_t signals;
  sigemptyset(&signals);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&signals, signal);
  return signals;
}

// Exits as the child did: with its code, or by its signal (without a core
// file: the child has written its own).
[[noreturn]] void end_as(int status) {
  if (WIFEXITED(status)) ::_exit(WEXITSTATUS(status));
  const int signal = WTERMSIG(status);
  const rlimit no_core{0, 0};
  ::setrlimit(RLIMIT_CORE, &no_core);
  ::signal(signal, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
  ::_exit(128 + signal);
}

// Waits for `child`, passing the interrupts on to it, and exits as it ends.
// The signals (and SIGCHLD) were blocked before `child` was started.
[[noreturn]] void wait_and_pass_on(pid_t child) {
  sigset_t signals = passed_on();
  sigaddset(&signals, SIGCHLD);
  for (;;) {
    int status = 0;
    const pid_t ended = ::waitpid(child, &status, WNOHANG);
    if (ended == child) end_as(status);
    if (ended < 0 && errno != EINTR) ::_exit(125);
    siginfo_t info{};
    const int signal = ::sigwaitinfo(&signals, &info);
    if (signal > 0 && signal != SIGCHLD) ::kill(child, signal);
  }
}

void do_nothing(int) {}

// Writes why sealing failed where the caller reads it, and ends.
[[noreturn]] void give_up(int ready, const std::string& why) {
  (void)!::write(ready, why.data(), why.size());
  ::_exit(1);
}

// No capability reaches a program that the sealed program, or a process it
// starts, executes, even as root of the namespaces: a tool can neither undo
// its mounts nor make new ones. The program keeps its own, which its sealed
// starts need; every thread it starts from now on inherits the bounding set
// and the bits, so this is done once, before any thread starts.
std::string drop_capabilities_for_executions() {
  for (int capability = 0; capability < 64; ++capability) {
    if (::prctl(PR_CAPBSET_DROP, capability, 0, 0, 0) != 0 && errno != EINVAL) {
      return os_error("prctl (dropping capabilities)", errno);
    }
  }
  if (::prctl(PR_SET_SECUREBITS,
              SECBIT_NOROOT | SECBIT_NOROOT_LOCKED | SECBIT_NO_SETUID_FIXUP |
                  SECBIT_NO_SETUID_FIXUP_LOCKED | SECBIT_KEEP_CAPS_LOCKED,
              0, 0, 0) != 0 ||
      ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
    return os_error("prctl (dropping capabilities)", errno);
  }
  return {};
}

// The sealed program's own set-up, as the first process of its namespaces:
// its own /proc, which numbers processes as it does; loopback; interrupts
// that reach it; no capability for what it executes; and one sealed start
// tried, whose view of the file system the first run of the tool gets.
std::string set_up_sealed(SealedViews& views) {
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return os_error("making the mounts private", errno);
  }
  if (::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0) {
    return os_error("mounting /proc for the run's own process numbers", errno);
  }
  if (std::string error = loopback_up(); !error.empty()) return error;
  // The first process of a PID namespace gets no signal it has no handler
  // for; the interrupt watch takes them with sigwait all the same.
  struct sigaction handler {};
  handler.sa_handler = do_nothing;
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal, &handler, nullptr);
  if (std::string error = drop_capabilities_for_executions(); !error.empty()) return error;

  auto scratch = temporary_directory();
  if (!scratch) return scratch.error();
  auto home = create_unique_directory(*scratch);
  if (!home) return home.error();
  std::optional<std::string> failed = SealedChild::probe(SealPlan{*home, &views});
  ::rmdir(home->c_str());
  return failed.value_or("");
}

#endif

}  // namespace

SealPlan SealedRun::plan_for(const fs::path& home) const { return SealPlan{home, views_.get()}; }

void SealedRun::thread_ends() const {
  if (views_) views_->close_one_free();
}

#if defined(__linux__)

SealedRun SealedRun::enter(SealMode mode, const std::vector<fs::path>& also_shadowed) {
  SealedRun run;
  run.owner_ = static_cast<int>(::getpid());
  if (mode == SealMode::off) return run;
  const std::vector<fs::path> folders = shadowed_folders(also_shadowed);

  int ready_ends[2];
  if (::pipe2(ready_ends, O_CLOEXEC) != 0) {
    run.unavailable_ = os_error("pipe2", errno);
    return run;
  }
  UniqueFd ready_read(ready_ends[0]);
  UniqueFd ready_write(ready_ends[1]);
  const sigset_t signals = [] {
    sigset_t set = passed_on();
    sigaddset(&set, SIGCHLD);
    return set;
  }();
  sigset_t original;
  ::sigprocmask(SIG_BLOCK, &signals, &original);
  const pid_t caller = ::getpid();
  const uid_t uid = ::getuid();
  const gid_t gid = ::getgid();

  const pid_t maker = ::fork();
  if (maker == 0) {
    // Makes the namespaces, and the sealed program as their first process;
    // then waits for it, as the caller's process waits for this one. Each
    // dies when its parent dies, so no sealed process outlives the caller's.
    ready_read.reset();
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != caller) ::_exit(1);
    ::setpgid(0, 0);  // the caller's process passes the terminal's signals on
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS | CLONE_NEWNET | CLONE_NEWPID) != 0) {
      give_up(ready_write.get(), os_error("unshare", errno));
    }
    for (const auto& [file, text] :
         {std::pair{"/proc/self/setgroups", std::string("deny")},
          std::pair{"/proc/self/uid_map", std::to_string(uid) + ' ' + std::to_string(uid) + " 1"},
          std::pair{"/proc/self/gid_map",
                    std::to_string(gid) + ' ' + std::to_string(gid) + " 1"}}) {
      if (std::string error = write_text(file, text); !error.empty()) {
        give_up(ready_write.get(), error);
      }
    }
    const UniqueFd maker_alive(static_cast<int>(::syscall(SYS_pidfd_open, ::getpid(), 0)));
    const pid_t sealed = ::fork();
    if (sealed < 0) give_up(ready_write.get(), os_error("fork", errno));
    if (sealed == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      pollfd maker_gone{maker_alive.get(), POLLIN, 0};
      if (maker_alive && ::poll(&maker_gone, 1, 0) != 0) ::_exit(1);
      ::sigprocmask(SIG_SETMASK, &original, nullptr);
      run.views_ = std::make_shared<SealedViews>(folders);
      if (std::string error = set_up_sealed(*run.views_); !error.empty()) {
        give_up(ready_write.get(), error);
      }
      const char ok = 0;
      (void)!::write(ready_write.get(), &ok, 1);
      run.sealed_ = true;
      run.owner_ = static_cast<int>(caller);
      return run;
    }
    ready_write.reset();
    wait_and_pass_on(sealed);
  }
  if (maker < 0) {
    ::sigprocmask(SIG_SETMASK, &original, nullptr);
    run.unavailable_ = os_error("fork", errno);
    return run;
  }
  ready_write.reset();
  std::string answer;
  char block[512];
  for (;;) {
    const ssize_t n = ::read(ready_read.get(), block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    answer.append(block, static_cast<std::size_t>(n));
    if (answer == std::string(1, '\0')) break;
  }
  if (answer == std::string(1, '\0')) wait_and_pass_on(maker);
  // Not sealed: everything made is gone with the maker, this process is as
  // it was.
  while (::waitpid(maker, nullptr, 0) < 0 && errno == EINTR) {
  }
  ::sigprocmask(SIG_SETMASK, &original, nullptr);
  run.unavailable_ = answer.empty() ? "the sealed process ended at start" : answer;
  return run;
}

std::string enter_private_network() {
  if (::unshare(CLONE_NEWNET) != 0) return os_error("unshare(CLONE_NEWNET)", errno);
  return loopback_up();
}

#else

SealedRun SealedRun::enter(SealMode mode, const std::vector<fs::path>&) {
  SealedRun run;
  run.owner_ = static_cast<int>(::getpid());
  if (mode != SealMode::off) run.unavailable_ = "sealed runs need Linux";
  return run;
}

std::string enter_private_network() { return "sealed runs need Linux"; }

#endif

}  // namespace golden_live
