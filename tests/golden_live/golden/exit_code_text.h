#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/expected.h"

namespace golden_live {

/// Parses a decimal 32-bit signed integer: at most one leading '+' or '-',
/// then one or more ASCII digits and nothing else (no white space: trim
/// first). Leading zeros are fine. A failure says why the text is not one.
common::Expected<std::int32_t> parse_exit_code(std::string_view text);

/// The text of a `.exitcode` file that holds `value` in place of what
/// `old_text` held: the White_Space before and after it kept as it was (line
/// ends, CR LF included), so that a rewritten file differs only in its
/// number. Without a format to keep (empty, only white space, or not UTF-8),
/// "<value>\n".
std::string exit_code_text(std::int32_t value, std::string_view old_text);

}  // namespace golden_live
