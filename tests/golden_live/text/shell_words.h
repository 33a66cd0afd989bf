#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace golden_live {

/// `text` split into words as a POSIX shell splits a simple command, and
/// nothing more: blanks separate words; single quotes keep everything up to
/// the next one; double quotes keep everything but a backslash before `"`,
/// `\` or `$`, which stands for that character; outside quotes a backslash
/// keeps the next character. Nothing is expanded: `$HOME`, `*` and `~` stand
/// as written. None when a quote is not closed or a backslash ends the text.
std::optional<std::vector<std::string>> shell_words(std::string_view text);

}  // namespace golden_live
