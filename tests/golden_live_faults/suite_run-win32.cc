// The Windows half of suite_run.h: the processes a run left are those whose
// pids windows_fake_vesk recorded (no process can read another's
// environment), and no run is made as another user.
#include <windows.h>

#include <string>
#include <vector>

#include "suite_run.h"
#include "system/unique_handle-win32.h"
#include "windows_fake_protocol.h"

namespace golden_live_faults {

std::vector<std::string> ScenarioFolders::processes_left() const {
  std::vector<std::string> left;
  for (const unsigned long pid : windows_fake::recorded_pids(record())) {
    const golden_live::UniqueHandle process(::OpenProcess(SYNCHRONIZE, FALSE, pid));
    // A killed process may take a moment to go (termination is
    // asynchronous), so each gets two seconds; none (ERROR_INVALID_PARAMETER)
    // is gone.
    if (process && ::WaitForSingleObject(process.get(), 2000) != WAIT_OBJECT_0) {
      left.push_back(std::to_string(pid));
    }
  }
  return left;
}

}  // namespace golden_live_faults
