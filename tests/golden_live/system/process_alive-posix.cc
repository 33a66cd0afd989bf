/*
 * Probes a pid with signal 0, which delivers nothing; zero or negative would address process
 * groups.
 */
#include <signal.h>

#include <cerrno>

#include "system/process_alive.h"

namespace golden_live {

bool process_alive(int pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

}  // namespace golden_live
