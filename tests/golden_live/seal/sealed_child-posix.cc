// A sealed start on Linux: a clone, the first process of new PID and IPC
// namespaces, that enters a network lent to its run, takes its sandbox
// home, enters a view's mount namespace, mounts the home and a /proc of its
// own there, and executes the run's first process, which starts the tool.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "seal/sealed_child.h"
#if defined(__linux__)
#include <linux/keyctl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#endif

#include <cerrno>
#include <string>
#include <vector>

#include "seal/mount_api-posix.h"
#include "seal/sealed_clone-posix.h"
#include "system/system_error.h"

namespace golden_live {

#ifdef GOLDEN_LIVE_CAN_SEAL

namespace {

using namespace mount_api;

/// Where the run's first process finds its report to the suite.
constexpr int kInitReport = 3;

struct RunPlan {
  const char* home;
  int view;
  int network;  ///< -1: the host's
  int run_init;
  int scope;
  int init_report;         ///< the write end, which becomes kInitReport
  char* const* init_argv;  ///< the first process's words, then the tool's
  const SealedStart* start;
};

// The child's side, from the clone to the execution of the run's first
// process, which starts the tool. The child is the first process of new
// PID and IPC namespaces; it takes its home where the suite sees it,
// writable, before it enters the view (see `enter_view_with_home`). No
// capability reaches the program: the sealed program has dropped them from
// what any execution may gain (see sealed_run-posix.cc). It reports only a
// failed step: the execution closes the report socket.
[[noreturn]] CHILD_SIDE void run_in_view(const void* argument, int report) {
  const auto& plan = *static_cast<const RunPlan*>(argument);
  // A session of its own: no controlling terminal, so no tool opens
  // /dev/tty or types into the caller's shell; it is its own group, which
  // the suite signals.
  if (::setsid() < 0) report_failure(report, "setsid");
  if (plan.network >= 0 && ::setns(plan.network, CLONE_NEWNET) != 0) {
    report_failure(report, "setns into a network");
  }
  const int home = open_tree_clone(plan.home);
  if (home < 0) report_failure(report, "open_tree of the sandbox home");
  enter_view_with_home(plan.view, home, plan.home, report);
  // Its own /proc, which shows the run's processes and no others; unmounted
  // with the home before the view is lent again.
  if (::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0) {
    report_failure(report, "mounting /proc for the run");
  }
  // Keys the tool adds to its session keyring go with the run.
  if (::syscall(SYS_keyctl, KEYCTL_JOIN_SESSION_KEYRING, nullptr) < 0) {
    report_failure(report, "keyctl (a session keyring of the run's own)");
  }
  // The second wall, where the kernel has it: no signal and no abstract
  // socket reaches a process outside the run.
  if (plan.scope >= 0 && ::syscall(SYS_landlock_restrict_self, plan.scope, 0) != 0) {
    report_failure(report, "landlock_restrict_self");
  }
  const SealedStart* start = plan.start;

  for (int target = 0; target < 3; ++target) {
    if (::dup2(start->stdio[target], target) < 0) report_failure(report, "dup2");
  }
  if (::dup2(plan.init_report, kInitReport) < 0 || ::fcntl(kInitReport, F_SETFD, 0) != 0) {
    report_failure(report, "dup2");
  }
  if (::chdir(start->working_directory != nullptr ? start->working_directory : plan.home) != 0) {
    report_failure(report, "chdir");
  }
  // The three streams and the report, and nothing else, reach the run; the
  // report socket stays open until the execution succeeds.
  (void)::syscall(SYS_close_range, kInitReport + 1U, ~0U, CLOSE_RANGE_CLOEXEC);
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  for (int signal = 1; signal < NSIG; ++signal) {
    if (signal != SIGKILL && signal != SIGSTOP) (void)::sigaction(signal, &default_action, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  (void)::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::syscall(SYS_execveat, plan.run_init, "", plan.init_argv, start->envp, AT_EMPTY_PATH);
  report_failure(report, "execveat of the run's first process");
}

// Reads one report of the run's first process: `size` bytes, or fewer
// when it ended before it wrote them.
bool read_report(int fd, void* into, std::size_t size) {
  auto* at = static_cast<char*>(into);
  while (size > 0) {
    const ssize_t n = ::read(fd, at, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

common::Expected<SealedChild> SealedChild::start(const SealPlan& plan, const SealedStart& start) {
  // The network first: views, made as networks come, are fewer made at
  // once, and those that runs give back meanwhile are taken again.
  std::optional<PrivateNetworks::Lease> network;
  if (plan.networks != nullptr) {
    network.emplace(plan.networks->take());
    if (network->fd() < 0) return common::Failure{"no network for the tool: " + network->error()};
  }
  common::Expected<std::unique_ptr<SealedView>> view = plan.views->take();
  if (!view) return common::Failure{view.error()};
  ViewLease lease(*plan.views, std::move(*view), plan.writable);
  // Made before the clone's report socket, so that neither end of it is
  // the descriptor the report is moved to.
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return common::Failure{os_error("pipe2", errno)};
  UniqueFd report(ends[0]);
  UniqueFd report_write(ends[1]);
  std::vector<char*> init_argv{const_cast<char*>("golden_live_run_init"),
                               const_cast<char*>(start.program)};
  for (char* const* word = start.argv; *word != nullptr; ++word) init_argv.push_back(*word);
  init_argv.push_back(nullptr);
  const RunPlan run{plan.writable.c_str(),
                    lease.view().ns(),
                    network ? network->fd() : -1,
                    plan.run_init,
                    plan.scope,
                    report_write.get(),
                    init_argv.data(),
                    &start};
  auto started = clone_reporting(run_in_view, &run, CLONE_NEWPID | CLONE_NEWIPC);
  report_write.reset();
  if (!started) return common::Failure{started.error()};
  // The first process says whether the tool started; only then is the run
  // under way.
  int start_error = 0;
  if (!read_report(report.get(), &start_error, sizeof start_error) || start_error != 0) {
    reap(started->first);
    return common::Failure{
        start_error != 0 ? os_error("execve", start_error)
                         : std::string("the run's first process ended before the tool started")};
  }
  return SealedChild(started->first, std::move(report), std::move(lease), std::move(network));
}

std::optional<std::string> SealedChild::prove(const SealPlan& plan) {
  const UniqueFd null(::open("/dev/null", O_RDWR | O_CLOEXEC));
  if (!null) return os_error("open of /dev/null", errno);
  // The run's first process told of no tool: it reports a start and ends.
  char program[] = "probe";
  char* argv[] = {nullptr};
  char* envp[] = {nullptr};
  const SealedStart start{program, argv, envp, {null.get(), null.get(), null.get()}, nullptr};
  common::Expected<SealedChild> child = SealedChild::start(plan, start);
  if (!child) return child.error();
  reap(child->pid());
  // Asked, so that the view, written through or not, is lent or closed as
  // a run's is.
  (void)child->written_outside();
  return std::nullopt;
}

SealedEnding SealedChild::ending(int child_status) const {
  int reported[2] = {0, 0};
  if (!read_report(report_.get(), reported, sizeof reported)) return {child_status, 0};
  return {reported[0], static_cast<unsigned>(reported[1])};
}

#else

common::Expected<SealedChild> SealedChild::start(const SealPlan&, const SealedStart&) {
  return common::Failure{"sealed runs need Linux"};
}
std::optional<std::string> SealedChild::prove(const SealPlan&) { return "sealed runs need Linux"; }
SealedEnding SealedChild::ending(int child_status) const { return {child_status, 0}; }

#endif

}  // namespace golden_live
