// The children of sealed starts: a clone that shares the program's memory,
// and a socket on which the child reports what it made or where it failed.
#include "seal/sealed_clone-posix.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__linux__)
#include <sched.h>
#endif

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "seal/effective_capabilities-posix.h"
#include "system/all_signals_blocked-posix.h"
#include "system/system_error.h"

namespace golden_live {

void reap(pid_t pid) {
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

#ifdef GOLDEN_LIVE_CAN_SEAL

namespace {

// One report: that the namespace is made (its descriptor comes with it), or
// the step that failed.
struct ChildReport {
  const char* failed_step;  // null: the namespace is made
  int error;                // errno of the failed step
};

// A message of one report, with room for one descriptor.
struct ReportMessage {
  ChildReport report{};
  iovec data{&report, sizeof report};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr message{};

  CHILD_SIDE ReportMessage() {
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
  }
  ReportMessage(const ReportMessage&) = delete;
  ReportMessage& operator=(const ReportMessage&) = delete;
};

// Reads what the child reported: a descriptor of the namespace it made, or
// the step that failed. The child has sent all it will by the time it
// executes its program or ends, which is when the clone returns (vfork):
// what is queued is read, its end not waited for (an ending child that
// shares the program's memory may take a while to release its copy of the
// socket).
common::Expected<UniqueFd> read_reports(int report) {
  UniqueFd ns;
  for (;;) {
    ReportMessage next;
    const ssize_t n = ::recvmsg(report, &next.message, MSG_CMSG_CLOEXEC | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (n != sizeof next.report) {
      return common::Failure{"a sealed start: a short report from the child"};
    }
    if (next.report.failed_step != nullptr) {
      return common::Failure{os_error(next.report.failed_step, next.report.error)};
    }
    const cmsghdr* rights = CMSG_FIRSTHDR(&next.message);
    if (rights == nullptr || rights->cmsg_type != SCM_RIGHTS) {
      return common::Failure{"a sealed start: the child's namespace did not come with its report"};
    }
    int fd = -1;
    std::memcpy(&fd, CMSG_DATA(rights), sizeof fd);
    ns.reset(fd);
  }
  return ns;
}

struct CloneArguments {
  ReportingChild child;
  const void* argument;
  int report;
};

CHILD_SIDE int child_main(void* arguments) {
  const auto* given = static_cast<const CloneArguments*>(arguments);
  given->child(given->argument, given->report);
  ::_exit(0);
}

// The child's stack: what a reporting child needs, with room to spare.
constexpr std::size_t kChildStack = std::size_t{64} << 10;

}  // namespace

CHILD_SIDE bool report_namespace(int report) {
  const int ns = ::open("/proc/self/ns/mnt", O_RDONLY | O_CLOEXEC);
  if (ns < 0) return false;
  ReportMessage made;
  cmsghdr* rights = CMSG_FIRSTHDR(&made.message);
  rights->cmsg_level = SOL_SOCKET;
  rights->cmsg_type = SCM_RIGHTS;
  rights->cmsg_len = CMSG_LEN(sizeof(int));
  std::memcpy(CMSG_DATA(rights), &ns, sizeof ns);
  const bool sent = ::sendmsg(report, &made.message, MSG_NOSIGNAL) >= 0;
  ::close(ns);
  return sent;
}

[[noreturn]] CHILD_SIDE void report_failure(int report, const char* step) {
  const ChildReport failed{step, errno};
  (void)!::write(report, &failed, sizeof failed);
  ::_exit(127);
}

// CLONE_VM | CLONE_VFORK: copying the program's page tables for every run
// would cost more than the rest of the seal. Every signal is blocked
// meanwhile, so that no handler of this program runs on the child's side.
common::Expected<std::pair<pid_t, UniqueFd>> clone_reporting(ReportingChild child,
                                                             const void* argument, int namespaces) {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
    return common::Failure{os_error("socketpair", errno)};
  }
  UniqueFd read_end(ends[0]);
  UniqueFd write_end(ends[1]);
  const std::unique_ptr<char[]> stack(new char[kChildStack]);
  CloneArguments arguments{child, argument, write_end.get()};
  pid_t pid = -1;
  int clone_error = 0;
  {
    // The child makes namespaces and mounts: it starts with the thread's
    // capabilities raised, which go down again as the clone returns.
    const AllSignalsBlocked blocked;
    const RaisedCapabilities raised;
    pid = ::clone(child_main, stack.get() + kChildStack,
                  CLONE_VM | CLONE_VFORK | SIGCHLD | namespaces, &arguments);
    clone_error = errno;
  }
  if (pid < 0) return common::Failure{os_error("clone", clone_error)};
  write_end.reset();
  common::Expected<UniqueFd> ns = read_reports(read_end.get());
  if (!ns) {
    reap(pid);
    return common::Failure{ns.error()};
  }
  return std::pair{pid, std::move(*ns)};
}

#else

common::Expected<std::pair<pid_t, UniqueFd>> clone_reporting(ReportingChild, const void*, int) {
  return common::Failure{"sealed runs need Linux"};
}

#endif

}  // namespace golden_live
