#pragma once

namespace golden_live {

/// Keeps the system from showing a dialog for this process's errors (a
/// crash, a missing DLL, a drive not ready): on a desktop such a dialog
/// would hold a tool, and its case, until someone clicks it. Every child
/// inherits the setting. POSIX shows no such dialogs: nothing to do there.
#ifdef _WIN32
void disable_error_dialogs() noexcept;
#else
inline void disable_error_dialogs() noexcept {}
#endif

}  // namespace golden_live
