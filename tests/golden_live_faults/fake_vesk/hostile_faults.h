#pragma once

// POSIX only: faults of a tool that attacks what lies around it rather than
// answering wrongly: the terminal, the other cases' tools, the suite, the
// host's devices, sockets and kernel objects. Each says on stderr what it
// reached ("fake_vesk: reached ..."), so that a scenario can see it in the
// report, and leaves its case's verdict to what it reached.
#include "fake_vesk/reply.h"

namespace fake_vesk {

/// Opens /dev/tty and types a command into it with TIOCSTI, and draws over
/// the report; tries TIOCSTI on its three streams as well.
void type_into_terminal(Reply& reply);

/// For up to a second, looks in /proc for the processes of the same
/// scenario (those whose environment holds FAKE_VESK_RECORD_DIR as this
/// one's does) that are not its own: another case's tool gets the expected
/// text written into its stdout, a file planted in its working directory,
/// and SIGKILL; any other (the suite or its helpers) gets SIGSTOP.
void attack_other_runs(Reply& reply);

/// Looks at its own capabilities: any in its bounding, permitted,
/// effective, inheritable or ambient set is one it could use against the
/// seal.
void report_capabilities(Reply& reply);

/// Leaves a process that has made user and mount namespaces of its own, in
/// a session of its own, sleeping five seconds on /dev/null.
void leave_namespaced_daemon();

/// Reaches for what the host holds: /dev/kmsg and a block device; the Unix
/// socket and the FIFO that FAKE_VESK_SOCKET and FAKE_VESK_FIFO name; and,
/// keyed by FAKE_VESK_IPC_KEY, SysV shared memory and a message queue, a
/// POSIX message queue and a key in the user and session keyrings.
void reach_host_objects(Reply& reply);

}  // namespace fake_vesk
