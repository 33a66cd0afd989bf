// The child program's Windows half: its entry point (wmain, so that the
// arguments arrive in UTF-16, as the runner wrote them), its system calls,
// and the role of an environment that is not valid Unicode, which only a
// raw environment block can hold.
#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <string>
#include <string_view>
#include <vector>

#include "helpers/child_system.h"
#include "system/unique_handle-win32.h"
#include "text/wide_text-win32.h"

namespace golden_live::unit::child {
namespace {

HANDLE handle_of(Stream stream) {
  return ::GetStdHandle(stream == Stream::out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

std::wstring own_path() {
  std::wstring path(32768, L'\0');
  path.resize(::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
  return path;
}

// Starts this program again with `arguments` (already quoted) and
// `environment` (a whole block; null: this one's), sharing this process's
// standard handles, which are made inheritable for it.
std::optional<PROCESS_INFORMATION> start_copy(const std::wstring& arguments, wchar_t* environment) {
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
  for (const HANDLE handle : {startup.hStdInput, startup.hStdOutput, startup.hStdError}) {
    ::SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  }
  const std::wstring program = own_path();
  std::wstring line = L"\"" + program + L"\" " + arguments;
  PROCESS_INFORMATION started{};
  if (!::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                        CREATE_UNICODE_ENVIRONMENT, environment, nullptr, &startup, &started)) {
    return std::nullopt;
  }
  return started;
}

// `readenv` in a copy whose block holds an unpaired surrogate, and a pair.
int read_lone_surrogate() {
  std::wstring block = L"GOLDEN_LIVE_LONE=a";
  block += static_cast<wchar_t>(0xD800);
  block += L'b';
  block += L'\0';
  block += std::wstring(L"GOLDEN_LIVE_PAIR=\U0001F600") + L'\0';
  block += L'\0';
  const auto started = start_copy(L"readenv GOLDEN_LIVE_LONE GOLDEN_LIVE_PAIR", block.data());
  if (!started) return 91;
  const UniqueHandle process(started->hProcess);
  const UniqueHandle thread(started->hThread);
  ::WaitForSingleObject(process.get(), INFINITE);
  DWORD code = 92;
  ::GetExitCodeProcess(process.get(), &code);
  return static_cast<int>(code);
}

}  // namespace

bool write_all(Stream stream, std::string_view bytes) {
  const HANDLE out = handle_of(stream);
  while (!bytes.empty()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 16));
    if (!::WriteFile(out, bytes.data(), chunk, &written, nullptr)) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

std::size_t read_all_input() {
  char buffer[4096];
  DWORD n = 0;
  std::size_t total = 0;
  while (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof(buffer), &n, nullptr) &&
         n > 0) {
    total += n;
  }
  return total;
}

void close_output_streams() {
  ::CloseHandle(::GetStdHandle(STD_OUTPUT_HANDLE));
  ::CloseHandle(::GetStdHandle(STD_ERROR_HANDLE));
}

std::vector<std::string> environment_entries() {
  std::vector<std::string> entries;
  wchar_t* block = ::GetEnvironmentStringsW();
  for (const wchar_t* entry = block; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
    entries.push_back(wide_to_utf8_lossy(entry));
  }
  ::FreeEnvironmentStringsW(block);
  return entries;
}

std::optional<long> start_sleeping_copy(std::chrono::milliseconds sleep) {
  const auto started = start_copy(L"sleep " + std::to_wstring(sleep.count()), nullptr);
  if (!started) return std::nullopt;
  const UniqueHandle process(started->hProcess);
  const UniqueHandle thread(started->hThread);
  return static_cast<long>(started->dwProcessId);
}

std::optional<int> run_platform_role(const std::vector<std::string>& words) {
  if (words[0] == "lone-surrogate") return read_lone_surrogate();
  return std::nullopt;
}

}  // namespace golden_live::unit::child

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) words.push_back(golden_live::wide_to_utf8_lossy(argv[i]));
  return golden_live::unit::child::run(words);
}
