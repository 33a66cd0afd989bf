#pragma once

#include <cstddef>

namespace golden_live {

/// Makes room for `count` descriptors in this process's table at once. The
/// kernel grows the table by doubling it when a descriptor needs a slot past
/// its end, and in a process that already runs threads each growth waits
/// for a grace period of its read-copy updates (tens of milliseconds), while
/// every thread that wants a descriptor waits with it. Call before the first
/// thread starts, in every process that will run threads: a forked process
/// gets a table only as large as the descriptors it holds. Best effort;
/// Windows has no such table.
void reserve_descriptor_table(std::size_t count);

}  // namespace golden_live
