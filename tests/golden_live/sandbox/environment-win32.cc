// Environment and process id on Windows, where the environment is UTF-16.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <optional>
#include <string_view>

#include "sandbox/environment.h"

namespace golden_live {
namespace {

// Strict: an ill-formed name cannot name any variable.
std::optional<std::wstring> utf8_to_wide(std::string_view text) {
  if (text.empty()) return std::wstring();
  const int size = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                         static_cast<int>(text.size()), nullptr, 0);
  if (size <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                        wide.data(), size);
  return wide;
}

// Strict: WC_ERR_INVALID_CHARS makes an unpaired surrogate an error instead
// of a silent U+FFFD, which is how "not valid Unicode" is told apart.
std::optional<std::string> wide_to_utf8(std::wstring_view text) {
  if (text.empty()) return std::string();
  const int size =
      ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(),
                            static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  if (size <= 0) return std::nullopt;
  std::string utf8(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                        utf8.data(), size, nullptr, nullptr);
  return utf8;
}

}  // namespace

// GetEnvironmentVariableW reads the process environment itself rather than
// the C runtime's narrow copy, whose values went through the ANSI code page
// and so lost the difference between valid and invalid UTF-16. Reading is
// safe from several threads because nothing in this program ever sets an
// environment variable.
EnvironmentValue read_environment_variable(const char* name) {
  const std::optional<std::wstring> wide_name = utf8_to_wide(name);
  if (!wide_name || wide_name->empty()) return {};

  std::wstring value(128, L'\0');
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    const DWORD length = ::GetEnvironmentVariableW(wide_name->c_str(), value.data(),
                                                   static_cast<DWORD>(value.size()));
    if (length == 0) {
      // Zero is both "unset" and "set to the empty text"; only the error
      // code tells them apart.
      if (::GetLastError() != ERROR_SUCCESS) return {};
      value.clear();
      break;
    }
    if (length < value.size()) {
      value.resize(length);
      break;
    }
    value.resize(length);  // too small: `length` counts the terminator too
  }

  std::optional<std::string> utf8 = wide_to_utf8(value);
  if (!utf8) return {EnvironmentValue::State::not_unicode, {}};
  return {EnvironmentValue::State::set, std::move(*utf8)};
}

std::uint64_t current_process_id() { return ::GetCurrentProcessId(); }

}  // namespace golden_live
