// What keeps the tools a run starts, which run as the same user with every
// right over their parent by default, from acting on the run itself.
#include <windows.h>
// After windows.h, which they need.
#include <aclapi.h>
#include <sddl.h>

#include <vector>

#include "system/tool_reach.h"
#include "system/unique_handle-win32.h"

namespace golden_live {
namespace {

// Who may open this process, and for what: everyone (the owner included;
// OWNER RIGHTS takes away the owner's implicit right to rewrite this
// list) only to wait on it and to ask its name and exit code. Its own
// pseudo-handle, and the handle its parent got at its creation, keep every
// right.
constexpr wchar_t kProcessAccess[] = L"D:P(A;;0x101000;;;OW)(A;;0x101000;;;WD)";

void restrict_who_may_open_this_process() noexcept {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(kProcessAccess, SDDL_REVISION_1,
                                                              &descriptor, nullptr)) {
    return;
  }
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  if (::GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) && present) {
    ::SetSecurityInfo(::GetCurrentProcess(), SE_KERNEL_OBJECT,
                      DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                      nullptr, dacl, nullptr);
  }
  ::LocalFree(descriptor);
}

// A process a tool starts with this program as its parent
// (PROC_THREAD_ATTRIBUTE_PARENT_PROCESS), and inheriting handles, would
// otherwise get this program's standard handles, and hold its caller's
// pipe open after the run.
void standard_handles_not_inherited() noexcept {
  for (const DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    const HANDLE handle = ::GetStdHandle(which);
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
      ::SetHandleInformation(handle, HANDLE_FLAG_INHERIT, 0);
    }
  }
}

// The job this program runs in, or null. Never closed: the system closes
// it as the process ends, and that is what ends whatever is left in it.
HANDLE own_job = nullptr;

void run_in_a_job_of_its_own() noexcept {
  HANDLE job = ::CreateJobObjectW(nullptr, nullptr);
  if (job == nullptr) return;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!::SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof(limits)) ||
      !::AssignProcessToJobObject(job, ::GetCurrentProcess())) {
    // Started in a job that allows no other (before Windows 8).
    ::CloseHandle(job);
    return;
  }
  own_job = job;
}

}  // namespace

void keep_out_of_tools_reach() noexcept {
  restrict_who_may_open_this_process();
  standard_handles_not_inherited();
  run_in_a_job_of_its_own();
}

bool console_shared_with_a_tool() noexcept {
  if (own_job == nullptr) return false;
  std::vector<DWORD> pids(64);
  DWORD count = ::GetConsoleProcessList(pids.data(), static_cast<DWORD>(pids.size()));
  if (count > pids.size()) {
    pids.resize(count);
    count = ::GetConsoleProcessList(pids.data(), static_cast<DWORD>(pids.size()));
  }
  const DWORD self = ::GetCurrentProcessId();
  for (DWORD i = 0; i < count && i < pids.size(); ++i) {
    if (pids[i] == self) continue;
    // Windows asks only for the limited right; wine for the full one.
    const UniqueHandle process(::OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, pids[i]));
    BOOL in_job = FALSE;
    if (process && ::IsProcessInJob(process.get(), own_job, &in_job) && in_job) return true;
  }
  return false;
}

}  // namespace golden_live
