#include <sys/types.h>

#include <cerrno>
#include <csignal>
#include <limits>

#include "vesk/process_alive.h"

namespace vesk {

bool process_alive(std::int64_t pid) {
  // kill() treats 0 and negative ids as process groups, so only positive ids may reach it.
  if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return false;
  if (::kill(static_cast<pid_t>(pid), 0) == 0) return true;
  // EPERM: the process exists but belongs to someone else.
  return errno == EPERM;
}

}  // namespace vesk
