#pragma once

// UTF-16 text on Windows, shared by the platform files.
#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace golden_live {

/// UTF-8 to UTF-16, strict: ill-formed UTF-8 gives none rather than a
/// silently mangled text.
std::optional<std::wstring> utf8_to_wide(std::string_view text);

/// UTF-16 to UTF-8, strict: an unpaired surrogate gives none, which is how
/// "not valid Unicode" is told apart.
std::optional<std::string> wide_to_utf8(std::wstring_view text);

/// UTF-16 to UTF-8, an unpaired surrogate becoming U+FFFD.
std::string wide_to_utf8_lossy(std::wstring_view text);

}  // namespace golden_live
