#pragma once

// Writing all of a buffer to an open file, however many calls it takes.
#include <string_view>

#ifdef _WIN32
#include <windows.h>
#endif

namespace golden_live {

#ifdef _WIN32
/// Writes all of `bytes` to the file open as `handle`; ERROR_SUCCESS, or
/// the error of the WriteFile call that failed.
DWORD write_all(HANDLE handle, std::string_view bytes);
#else
/// Writes all of `bytes` to `fd`, retrying what a signal interrupted; 0, or
/// the errno value of the write call that failed.
int write_all(int fd, std::string_view bytes);
#endif

}  // namespace golden_live
