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

/// Where a cut at byte `i` of `bytes` must go so that no well-formed
/// character is split: the first byte of the character that holds byte `i`,
/// or `i` itself when it starts a character or lies in ill-formed bytes.
/// `i` past the end gives the size.
std::size_t character_start(std::string_view bytes, std::size_t i);

}  // namespace golden_live
