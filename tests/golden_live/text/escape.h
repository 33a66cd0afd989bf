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

/// The text as a terminal may show it without obeying it: line feeds, tabs
/// and printable characters stand as they are; every other control
/// character (C0, DEL, C1) is written as the escape `quoted_text` uses
/// (`\r`, `\0`, `\u{1b}`), so that what a tool printed can neither colour,
/// move the cursor over nor erase the report around it. A backslash stays a
/// backslash: the report's own quoted texts are escaped already.
std::string shown_on_console(std::string_view text);

}  // namespace golden_live
