/*
 * Turns a Windows error code into UTF-8 text, which os_error puts after the call's name.
 */
#include <memory>
#include <string_view>

#include "system/system_error.h"
#include "text/wide_text-win32.h"

namespace golden_live {

std::string system_message(DWORD error) {
  wchar_t* buffer = nullptr;
  // Without FORMAT_MESSAGE_IGNORE_INSERTS, a message containing %1 would need arguments, and none
  // are passed.
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  // The system allocated this buffer, so LocalFree must release it; a null one is skipped.
  std::unique_ptr<wchar_t, decltype(&::LocalFree)> owned(buffer, &::LocalFree);
  if (length == 0) return "error " + std::to_string(error);
  std::wstring_view text(buffer, length);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) {
    text.remove_suffix(1);
  }
  return wide_to_utf8_lossy(text);
}

std::string os_error(const char* call, DWORD error) {
  return std::string(call) + ": " + system_message(error);
}

}  // namespace golden_live
