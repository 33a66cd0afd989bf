// A sealed start on Linux: a clone that enters a network lent to its run,
// takes its sandbox home, enters a view's mount namespace, mounts the home
// there and executes the program in it.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "seal/sealed_child.h"
#if defined(__linux__)
#include <sched.h>
#include <sys/syscall.h>
#endif

#include <cerrno>
#include <string>

#include "seal/mount_api-posix.h"
#include "seal/sealed_clone-posix.h"
#include "system/child_list.h"
#include "system/system_error.h"

namespace golden_live {

#ifdef GOLDEN_LIVE_CAN_SEAL

namespace {

using namespace mount_api;

struct RunPlan {
  const char* home;
  int view;
  int network;
  const SealedStart* start;
};

// The child's side, from the clone to execve. Its home is taken where the
// suite sees it, writable, before the child enters the view (see
// `enter_view_with_home`). No capability reaches the program: the sealed
// program has dropped them from what any execution may gain (see
// sealed_run-posix.cc). It reports only a failed step: execve closes the
// report socket.
[[noreturn]] CHILD_SIDE void run_in_view(const void* argument, int report) {
  const auto& plan = *static_cast<const RunPlan*>(argument);
  if (::setpgid(0, 0) != 0) report_failure(report, "setpgid");
  if (::setns(plan.network, CLONE_NEWNET) != 0) report_failure(report, "setns into a network");
  const int home = open_tree_clone(plan.home);
  if (home < 0) report_failure(report, "open_tree of the sandbox home");
  enter_view_with_home(plan.view, home, plan.home, report);
  const SealedStart* start = plan.start;

  for (int target = 0; target < 3; ++target) {
    if (::dup2(start->stdio[target], target) < 0) report_failure(report, "dup2");
  }
  if (::chdir(start->working_directory != nullptr ? start->working_directory : plan.home) != 0) {
    report_failure(report, "chdir");
  }
  // The three streams and nothing else reach the tool; the report socket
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
  report_failure(report, "execve");
}

}  // namespace

common::Expected<SealedChild> SealedChild::start(const SealPlan& plan, const SealedStart& start) {
  // The network first: views, made as networks come, are fewer made at
  // once, and those that runs give back meanwhile are taken again.
  PrivateNetworks::Lease network = plan.networks->take();
  if (network.fd() < 0) return common::Failure{"no network for the tool: " + network.error()};
  common::Expected<std::unique_ptr<SealedView>> view = plan.views->take();
  if (!view) return common::Failure{view.error()};
  ViewLease lease(*plan.views, std::move(*view), plan.writable);
  const RunPlan run{plan.writable.c_str(), lease.view().ns(), network.fd(), &start};
  auto started = clone_reporting(run_in_view, &run);
  if (!started) return common::Failure{started.error()};
  return SealedChild(started->first, std::move(lease), std::move(network));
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
      const struct stat& view = lease_.view().identity();
      if (::stat(link.c_str(), &ns) != 0 || ns.st_dev != view.st_dev || ns.st_ino != view.st_ino) {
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
unsigned SealedChild::end_leftovers() const { return 0; }

#endif

}  // namespace golden_live
