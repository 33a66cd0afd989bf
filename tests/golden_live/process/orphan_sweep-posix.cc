// The orphan sweep on Linux: a child subreaper, and a scan of /proc for the
// children it adopted.
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "process/orphan_sweep.h"

namespace golden_live {
namespace {

#if defined(__linux__)

// The parent in /proc/<pid>/stat: "<pid> (<command>) <state> <ppid> ...";
// the command may hold spaces and parentheses, so the text after the last
// ')' is read.
pid_t parent_of(const std::filesystem::path& process) {
  std::ifstream in(process / "stat");
  std::string stat;
  std::getline(in, stat);
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  char state = 0;
  long parent = -1;
  if (std::sscanf(stat.c_str() + close + 1, " %c %ld", &state, &parent) != 2) return -1;
  return static_cast<pid_t>(parent);
}

// Every process's parent, read from /proc: slow on a busy machine, used
// only where the kernel keeps no list of children.
std::vector<int> children_by_scanning_proc(pid_t self) {
  std::vector<int> children;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    if (parent_of(entry.path()) == self) children.push_back(std::stoi(name));
  }
  return children;
}

// Each thread's children are listed in /proc/self/task/<tid>/children, and
// an adopted orphan becomes the child of one of this program's threads. The
// list needs CONFIG_PROC_CHILDREN; without it, the scan of all of /proc.
std::vector<int> children_of_this_program() {
  const pid_t self = ::getpid();
  if (!std::filesystem::exists("/proc/thread-self/children")) {
    return children_by_scanning_proc(self);
  }
  std::vector<int> children;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    // A thread that ended since the listing has no file left, and no children.
    std::ifstream in(task.path() / "children");
    for (int pid = 0; in >> pid;) children.push_back(pid);
  }
  return children;
}

#endif

}  // namespace

OrphanSweep::OrphanSweep() {
#if defined(__linux__)
  // Best effort: without it the sweep finds nothing, as on other systems.
  if (::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0) children_before_ = children_of_this_program();
#endif
}

OrphanSweep::~OrphanSweep() {
#if defined(__linux__)
  // Killing an orphan hands its own children to this program in turn: sweep
  // until a round finds nothing, a bounded number of times.
  for (int round = 0; round < 16; ++round) {
    std::vector<int> orphans = children_of_this_program();
    std::erase_if(orphans, [&](int pid) {
      return std::find(children_before_.begin(), children_before_.end(), pid) !=
             children_before_.end();
    });
    if (orphans.empty()) return;
    for (const int pid : orphans) {
      // Unreaped, its number cannot be reused, so neither signal can reach
      // a stranger: the group is the one it leads, if it leads one.
      ::kill(-pid, SIGKILL);
      ::kill(pid, SIGKILL);
      while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
  }
#endif
}

}  // namespace golden_live
