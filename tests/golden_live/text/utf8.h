#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace golden_live {

/// The bytes read as UTF-8, each maximal ill-formed subpart replaced by one
/// U+FFFD. The result is always valid UTF-8; valid input comes back unchanged.
std::string decode_lossy(std::string_view bytes);

/// True when the bytes are well-formed UTF-8 (no surrogates, no overlongs,
/// nothing above U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

/// The length of the well-formed UTF-8 sequence that starts at byte `at`
/// (1 for ASCII), or 0 when the bytes there are ill-formed.
std::size_t utf8_sequence_length(std::string_view bytes, std::size_t at);

}  // namespace golden_live
