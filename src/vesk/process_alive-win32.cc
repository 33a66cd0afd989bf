/*
 * Decides whether a process runs by opening it and reading its exit code.
 */
#include <windows.h>

#include <limits>

#include "vesk/process_alive.h"

namespace vesk {

bool process_alive(std::int64_t pid) {
  // Without the upper bound, the cast below would turn 4294967297 into 1.
  if (pid <= 0 || pid > std::numeric_limits<DWORD>::max()) return false;
  HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) {
    // Access denied still means the process exists.
    return ::GetLastError() == ERROR_ACCESS_DENIED;
  }
  DWORD exit_code = 0;
  const BOOL queried = ::GetExitCodeProcess(process, &exit_code);
  ::CloseHandle(process);
  // An exited process can still be opened while other handles to it remain.
  return queried != 0 && exit_code == STILL_ACTIVE;
}

}  // namespace vesk
