#include "vesk/environment.h"
#include "vesk/wide_text-win32.h"

namespace vesk {

std::optional<std::string> environment_variable(const char* name) {
  const std::optional<std::wstring> wide_name = utf8_to_wide(name);
  if (!wide_name) return std::nullopt;
  std::wstring value(64, L'\0');
  for (;;) {
    // SetLastError first: an empty value also returns 0, with no error.
    ::SetLastError(ERROR_SUCCESS);
    const DWORD length = ::GetEnvironmentVariableW(wide_name->c_str(), value.data(),
                                                   static_cast<DWORD>(value.size()));
    if (length == 0) {
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    if (length < value.size()) {
      value.resize(length);
      return wide_to_utf8(value);
    }
    value.resize(length);  // the size needed, with the terminating null
  }
}

}  // namespace vesk
