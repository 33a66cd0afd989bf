#pragma once

// The text of a failed system call, one form for every platform file.
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace golden_live {

#ifdef _WIN32
/// The system's description of `error`, without the line end it comes with.
std::string system_message(DWORD error);

/// "<call>: <system's description of error>".
std::string os_error(const char* call, DWORD error);
#else
/// "<call>: <system's description of the errno value error>".
std::string os_error(const char* call, int error);
#endif

}  // namespace golden_live
