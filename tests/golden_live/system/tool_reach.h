#pragma once

namespace golden_live {

/// Puts this program out of reach of the tools it runs, which run as the
/// same user (Windows; POSIX has nothing to do here, see the README): its
/// process may be opened by them only to wait on it and ask its name, not
/// to start processes as its children, write its memory, end it or take
/// its handles; its standard handles are no longer inheritable (each tool
/// is handed its own three explicitly); and it runs in a kill-on-close job
/// of its own, so that whatever joined it ends with the run. Call first
/// thing, before any tool starts; a step the system refuses is skipped.
#ifdef _WIN32
void keep_out_of_tools_reach() noexcept;
#else
inline void keep_out_of_tools_reach() noexcept {}
#endif

/// Whether a process this program started (one in its job) is attached
/// to this program's console now: a console event then may have come from
/// a tool rather than from the user. Always false on POSIX.
#ifdef _WIN32
bool console_shared_with_a_tool() noexcept;
#else
inline bool console_shared_with_a_tool() noexcept { return false; }
#endif

}  // namespace golden_live
