#pragma once

// POSIX only: the children of sealed starts (Linux), which make a mount
// namespace and either end or execute a program in it.
#include <sys/types.h>

#include <utility>

#include "common/expected.h"
#include "seal/mount_api-posix.h"
#include "system/unique_fd.h"

namespace golden_live {

/// What such a child runs: after the clone only system calls, no memory
/// allocated, no lock taken, as a child of a program with threads must. It
/// tells its parent through `report` of the mount namespace it made
/// (`report_namespace`), if it made one, or of the step that failed
/// (`report_failure`); then it ends, or executes a program (which closes
/// `report`).
using ReportingChild = void (*)(const void* argument, int report);

/// Starts `child`, which shares this program's memory until it executes a
/// program or ends, as posix_spawn's does; this thread waits until then.
/// `namespaces`: the namespaces (CLONE_NEW*) the child starts in, if any.
/// Returns the child and the mount namespace it reported (none if it
/// reported none), or the failed step with its error ("mount_setattr:
/// Invalid argument"), the child reaped.
common::Expected<std::pair<pid_t, UniqueFd>> clone_reporting(ReportingChild child,
                                                             const void* argument,
                                                             int namespaces = 0);

/// Waits for `pid` to end, and reaps it.
void reap(pid_t pid);

#ifdef GOLDEN_LIVE_CAN_SEAL
/// The child's side: sends a descriptor of its mount namespace to its
/// parent. False when it could not.
CHILD_SIDE bool report_namespace(int report);
/// The child's side: tells the parent that `step` failed, with errno, and
/// ends the child. `step` names the step in the parent's memory, which the
/// child shares.
[[noreturn]] CHILD_SIDE void report_failure(int report, const char* step);
#endif

}  // namespace golden_live
