// Environment and process id on Windows, where the environment is UTF-16.

#include <optional>
#include <string_view>

#include "system/environment.h"
#include "text/wide_text-win32.h"

namespace golden_live {

namespace {

// The value in UTF-16, none when unset. GetEnvironmentVariableW reads the
// process environment itself rather than the C runtime's narrow copy, whose
// values went through the ANSI code page and so lost the difference between
// valid and invalid UTF-16. Reading is safe from several threads because
// nothing in this program ever sets an environment variable.
std::optional<std::wstring> read_wide_variable(const char* name) {
  const std::optional<std::wstring> wide_name = utf8_to_wide(name);
  if (!wide_name || wide_name->empty()) return std::nullopt;

  std::wstring value(128, L'\0');
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    const DWORD length = ::GetEnvironmentVariableW(wide_name->c_str(), value.data(),
                                                   static_cast<DWORD>(value.size()));
    if (length == 0) {
      // Zero is both "unset" and "set to the empty text"; only the error
      // code tells them apart.
      if (::GetLastError() != ERROR_SUCCESS) return std::nullopt;
      value.clear();
      return value;
    }
    if (length < value.size()) {
      value.resize(length);
      return value;
    }
    value.resize(length);  // too small: `length` counts the terminator too
  }
}

}  // namespace

EnvironmentValue read_environment_variable(const char* name) {
  const std::optional<std::wstring> value = read_wide_variable(name);
  if (!value) return {};
  std::optional<std::string> utf8 = wide_to_utf8(*value);
  if (!utf8) return {EnvironmentValue::State::not_unicode, {}};
  return {EnvironmentValue::State::set, std::move(*utf8)};
}

std::optional<std::string> read_raw_environment_variable(const char* name) {
  const std::optional<std::wstring> value = read_wide_variable(name);
  if (!value) return std::nullopt;
  return wide_to_utf8_lossy(*value);
}

// Ordinal, ignoring case: how Windows itself matches names in the block.
// Names that are not valid UTF-8 cannot reach a child; they compare by bytes.
bool same_variable_name(std::string_view a, std::string_view b) {
  const std::optional<std::wstring> wide_a = utf8_to_wide(a), wide_b = utf8_to_wide(b);
  if (!wide_a || !wide_b) return a == b;
  return ::CompareStringOrdinal(wide_a->data(), static_cast<int>(wide_a->size()), wide_b->data(),
                                static_cast<int>(wide_b->size()), TRUE) == CSTR_EQUAL;
}

std::uint64_t current_process_id() { return ::GetCurrentProcessId(); }

}  // namespace golden_live
