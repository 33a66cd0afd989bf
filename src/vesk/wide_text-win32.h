#pragma once

// UTF-16 text at the tool's edge on Windows: its arguments and environment
// arrive in UTF-16 and are UTF-8 everywhere inside.
#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace vesk {

/// UTF-8 to UTF-16; none for ill-formed UTF-8.
std::optional<std::wstring> utf8_to_wide(std::string_view text);

/// UTF-16 to UTF-8; none for an unpaired surrogate.
std::optional<std::string> wide_to_utf8(std::wstring_view text);

}  // namespace vesk
