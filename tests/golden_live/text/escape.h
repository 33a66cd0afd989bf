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

/// Like `shown_on_console`, for a line that must stay one line and may hold
/// bytes that are not UTF-8 (a file's name, a key read from a file): line
/// feeds and tabs are escaped too (`\n`, `\t`), and each ill-formed byte is
/// written as `\xNN`, as `quoted_bytes` writes it. Quotes and backslashes
/// stand as they are.
std::string shown_on_one_line(std::string_view bytes);

}  // namespace golden_live
