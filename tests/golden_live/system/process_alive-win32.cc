/*
 * Opens a query handle to the process and reads its exit code, which stays STILL_ACTIVE (259)
 * until the process has ended.
 */
#include "system/process_alive.h"
#include "system/unique_handle-win32.h"

namespace golden_live {

bool process_alive(int pid) {
  if (pid <= 0) return false;
  const UniqueHandle process(
      ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid)));
  if (!process) return ::GetLastError() == ERROR_ACCESS_DENIED;
  DWORD code = 0;
  return ::GetExitCodeProcess(process.get(), &code) && code == STILL_ACTIVE;
}

}  // namespace golden_live
