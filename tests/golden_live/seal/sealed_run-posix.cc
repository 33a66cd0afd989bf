// The run's seal on Linux: a waiter, a process that makes the namespaces,
// and the program itself as the first process of the new PID namespace.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/securebits.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/syscall.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>

#include "seal/effective_capabilities-posix.h"
#include "seal/landlock_scope-posix.h"
#include "seal/private_networks.h"
#include "seal/run_init_image.h"
#include "seal/sealed_child.h"
#include "seal/sealed_run.h"
#include "seal/sealed_view.h"
#include "seal/shadowed_folders-posix.h"
#include "system/descriptor_table.h"
#include "system/system_error.h"
#include "system/unique_directory.h"
#include "system/unique_fd.h"

namespace golden_live {
namespace {

namespace fs = std::filesystem;

#if defined(__linux__)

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

// Waits for the sealed program's exit status on `status`, passing the
// interrupts on to `child` (which waits for the program) meanwhile, and
// exits with it as soon as it comes: the namespaces' teardown, which waits
// for the kernel, goes on without this process, which is the one the
// caller waits for. A program that ends without a word (killed, or ended at
// once) leaves this process to exit as `child` does.
[[noreturn]] void wait_for_status(pid_t child, int status) {
  sigset_t signals = passed_on();
  sigaddset(&signals, SIGCHLD);
  const UniqueFd signal_fd(::signalfd(-1, &signals, SFD_CLOEXEC));
  if (!signal_fd) wait_and_pass_on(child);
  pollfd watched[2] = {{status, POLLIN, 0}, {signal_fd.get(), POLLIN, 0}};
  const auto exit_with_status = [&] {
    unsigned char code = 0;
    ssize_t n;
    while ((n = ::read(status, &code, 1)) < 0 && errno == EINTR) {
    }
    if (n == 1) ::_exit(code);
    watched[0].fd = -1;  // ended without a word
  };
  for (;;) {
    if (::poll(watched, 2, -1) < 0 && errno != EINTR) wait_and_pass_on(child);
    if (watched[0].revents != 0) exit_with_status();
    if (watched[1].revents != 0) {
      signalfd_siginfo info{};
      if (::read(signal_fd.get(), &info, sizeof info) == sizeof info && info.ssi_signo != SIGCHLD) {
        ::kill(child, static_cast<int>(info.ssi_signo));
      }
    }
    int ended = 0;
    if (::waitpid(child, &ended, WNOHANG) == child) {
      // The program wrote its status, if it did, before it ended.
      pollfd last{status, POLLIN, 0};
      if (watched[0].fd >= 0 && ::poll(&last, 1, 0) == 1) exit_with_status();
      end_as(ended);
    }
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
// and the bits, so this is done once, before any thread that starts
// processes.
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

// The sealed program's own set-up, as the first process of its namespaces,
// once the networks of the runs of the tool are being made (the longest to
// make): its own /proc, which numbers processes as it does;
// interrupts that reach it; no capability for what it executes; and one
// sealed start tried, whose view of the file system the first run of the
// tool gets. The program itself keeps the caller's network, which no tool
// runs in.
std::string set_up_sealed(SealedViews& views, PrivateNetworks* networks, SealPlan plan) {
  if (::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0) {
    return os_error("mounting /proc for the run's own process numbers", errno);
  }
  // The first process of a PID namespace gets no signal it has no handler
  // for; the interrupt watch takes them with sigwait all the same.
  struct sigaction handler {};
  handler.sa_handler = do_nothing;
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal, &handler, nullptr);
  if (std::string error = drop_capabilities_for_executions(); !error.empty()) return error;

  // The temporary folder, where every sandbox lies, stands in for a home:
  // it is shadowed as well, so the probe mounts it over an overlay as a run
  // mounts its home, and nothing is made there or left behind.
  auto scratch = temporary_directory();
  if (!scratch) return scratch.error();
  if (std::optional<std::string> failed = views.prove(*scratch)) return *failed;
  if (networks != nullptr) {
    if (std::string error = networks->first_made(); !error.empty()) return error;
  }
  plan.writable = *scratch;
  if (std::optional<std::string> failed = SealedChild::prove(plan)) return *failed;
  // From now on the program's own steps meet the same permissions as
  // unsealed; only the steps that make namespaces raise what they need (see
  // effective_capabilities-posix.h). The threads it starts begin so too.
  if (!set_effective_capabilities(false)) return os_error("capset", errno);
  return {};
}

#endif

}  // namespace

#if defined(__linux__)

struct SealedRun::Holdings {
  // The networks are made from now on, on a thread that executes nothing:
  // it may start before capabilities go.
  Holdings(ViewFolders folders, const SealRequest& request) : views(std::move(folders)) {
    if (!request.share_network) networks.emplace(request.threads);
  }
  UniqueFd status;    ///< the caller's process exits as soon as it reads from it
  UniqueFd run_init;  ///< the first process of each run's namespace (see run_init.cc)
  UniqueFd scope;     ///< the tool's Landlock ruleset, where the kernel has one
  SealedViews views;
  /// None where the tools keep the host's network. Last, so that its
  /// threads end before the views go.
  std::optional<PrivateNetworks> networks;
};

SealPlan SealedRun::plan_for(const fs::path& home) const {
  if (!holdings_) return SealPlan{home, nullptr, nullptr};
  return SealPlan{home, &holdings_->views, holdings_->networks ? &*holdings_->networks : nullptr,
                  holdings_->run_init.get(), holdings_->scope.get()};
}

void SealedRun::release_caller(int code) {
  if (!holdings_ || !holdings_->status) return;
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  const auto byte = static_cast<unsigned char>(code);
  (void)!::write(holdings_->status.get(), &byte, 1);
  holdings_->status.reset();
}

void SealedRun::threads_will_run(std::size_t count) const {
  if (holdings_) holdings_->views.runs_at_once(count);
  if (holdings_ && holdings_->networks) holdings_->networks->limit(count);
}

std::vector<fs::path> SealedRun::not_shadowed() const {
  if (!holdings_) return {};
  return holdings_->views.not_shadowed();
}

SealedRun SealedRun::enter(const SealRequest& request) {
  SealedRun run;
  run.owner_ = static_cast<int>(::getpid());
  if (request.mode == SealMode::off) return run;
  std::vector<fs::path> candidates = folders_to_shadow(request.also_shadowed);
  const ViewFolders folders{uncovered(candidates, {}), request.writable, std::move(candidates)};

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
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS | CLONE_NEWPID) != 0) {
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
      // A forked process's table holds only what is open: it is made room
      // in again before the first thread (see descriptor_table.h).
      reserve_descriptor_table(std::max<std::size_t>(1024, request.threads * 32));
      run.holdings_ = std::make_shared<Holdings>(folders, request);
      common::Expected<UniqueFd> run_init = run_init_file();
      if (!run_init) give_up(ready_write.get(), run_init.error());
      run.holdings_->run_init = std::move(*run_init);
      run.holdings_->scope = landlock_scope_ruleset();
      Holdings& holdings = *run.holdings_;
      if (std::string error =
              set_up_sealed(holdings.views, holdings.networks ? &*holdings.networks : nullptr,
                            run.plan_for(fs::path()));
          !error.empty()) {
        give_up(ready_write.get(), error);
      }
      const char ok = 0;
      (void)!::write(ready_write.get(), &ok, 1);
      run.holdings_->status = std::move(ready_write);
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
  // One byte 0 when the program is ready (its exit status follows, see
  // `wait_for_status`), else why it could not be.
  std::string answer;
  for (char block[512];;) {
    const ssize_t n =
        ::read(ready_read.get(), block, answer.empty() ? std::size_t{1} : sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    answer.append(block, static_cast<std::size_t>(n));
    if (answer == std::string(1, '\0')) break;
  }
  if (answer == std::string(1, '\0')) wait_for_status(maker, ready_read.get());
  // Not sealed: everything made is gone with the maker, this process is as
  // it was.
  while (::waitpid(maker, nullptr, 0) < 0 && errno == EINTR) {
  }
  ::sigprocmask(SIG_SETMASK, &original, nullptr);
  run.unavailable_ = answer.empty() ? "the sealed process ended at start" : answer;
  return run;
}

#else

SealedRun SealedRun::enter(const SealRequest& request) {
  SealedRun run;
  run.owner_ = static_cast<int>(::getpid());
  if (request.mode != SealMode::off) run.unavailable_ = "sealed runs need Linux";
  return run;
}

SealPlan SealedRun::plan_for(const fs::path& home) const {
  return SealPlan{home, nullptr, nullptr};
}
std::vector<fs::path> SealedRun::not_shadowed() const { return {}; }
void SealedRun::release_caller(int) {}
void SealedRun::threads_will_run(std::size_t) const {}

#endif

}  // namespace golden_live
