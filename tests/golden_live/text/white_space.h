#pragma once

#include <string_view>

namespace golden_live {

/// True for the 25 code points with the Unicode White_Space property
/// (U+FEFF, the byte-order mark, is not one of them).
bool is_white_space(char32_t c);

/// The UTF-8 text without leading and trailing White_Space characters.
/// The text must be valid UTF-8 (decode it first).
std::string_view trim_white_space(std::string_view text);

}  // namespace golden_live
