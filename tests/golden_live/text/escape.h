#pragma once

#include <string>
#include <string_view>

namespace golden_live {

/// The text in double quotes, with `"` and `\` preceded by a backslash and
/// control characters written as escapes (`\n`, `\r`, `\t`, `\0`, `\u{1b}`).
/// Other characters, U+FFFD included, stand as they are.
std::string quoted_text(std::string_view text);

/// Like `quoted_text`, for bytes that may not be UTF-8: ill-formed bytes are
/// written as `\xNN` so that nothing is hidden, well-formed characters stand
/// as they are.
std::string quoted_bytes(std::string_view bytes);

}  // namespace golden_live
