#pragma once

namespace golden_live {

/// Whether a process with the id `pid` runs now (one that exists but may
/// not be signalled by this program counts as running).
bool process_alive(int pid);

}  // namespace golden_live
