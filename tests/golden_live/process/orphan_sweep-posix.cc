// The orphan sweep on Linux: a child subreaper, and the list of the children
// it adopted.
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include <algorithm>
#include <cerrno>
#include <vector>

#include "process/orphan_sweep.h"
#include "system/child_list.h"

namespace golden_live {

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
