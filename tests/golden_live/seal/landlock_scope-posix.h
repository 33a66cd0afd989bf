#pragma once

// Linux only: Landlock's scopes, a second wall around a sealed run's tool
// (Linux 6.12 and later, Landlock ABI 6). The first wall is the run's own
// PID and network namespaces, which every kernel that seals has: where the
// kernel lacks scopes, the run is sealed by those alone.
#include "system/unique_fd.h"

namespace golden_live {

/// A ruleset that handles no file or network access but scopes signals
/// and abstract Unix sockets: a process restricted by it can signal, or
/// connect to an abstract socket of, only processes of its own domain. None
/// where the kernel has no scopes.
UniqueFd landlock_scope_ruleset();

}  // namespace golden_live
