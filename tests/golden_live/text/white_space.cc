/*
 * Strips Unicode white space from both ends of a UTF-8 text, decoding one code point at a time,
 * forwards from the start and then backwards from the end. The encoding is not checked: the
 * decoder reads as many bytes as the lead byte calls for, so a truncated sequence would make it
 * read past the end.
 */
#include "text/white_space.h"

#include <cstdint>

namespace golden_live {
namespace {

// Decodes the code point that starts at `i` in valid UTF-8; sets `*length`.
char32_t code_point_at(std::string_view s, std::size_t i, std::size_t* length) {
  const auto b = [&](std::size_t k) { return static_cast<std::uint8_t>(s[i + k]); };
  const std::uint8_t lead = b(0);
  if (lead < 0x80) return *length = 1, lead;
  // For example, C2 A0 gives 0x02 << 6 | 0x20, which is U+00A0.
  if (lead < 0xE0) return *length = 2, char32_t((lead & 0x1F) << 6 | (b(1) & 0x3F));
  if (lead < 0xF0)
    return *length = 3, char32_t((lead & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F));
  return *length = 4,
         char32_t((lead & 0x07) << 18 | (b(1) & 0x3F) << 12 | (b(2) & 0x3F) << 6 | (b(3) & 0x3F));
}

// Start of the code point that ends just before `end`.
std::size_t code_point_start_before(std::string_view s, std::size_t end) {
  // Needs end > 0, or the subtraction wraps; the caller's loop condition ensures it.
  std::size_t i = end - 1;
  while (i > 0 && (static_cast<std::uint8_t>(s[i]) & 0xC0) == 0x80) --i;
  return i;
}

}  // namespace

bool is_white_space(char32_t c) {
  switch (c) {
    case 0x0009:
    case 0x000A:
    case 0x000B:
    case 0x000C:
    case 0x000D:
    case 0x0020:
    case 0x0085:
    case 0x00A0:
    case 0x1680:
    case 0x2000:
    case 0x2001:
    case 0x2002:
    case 0x2003:
    case 0x2004:
    case 0x2005:
    case 0x2006:
    case 0x2007:
    case 0x2008:
    case 0x2009:
    case 0x200A:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return false;
  }
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t length;
    if (!is_white_space(code_point_at(text, begin, &length))) break;
    begin += length;
  }
  std::size_t end = text.size();
  // For text that is all white space, begin has already reached the end, so this loop is skipped
  // and the result is empty.
  while (end > begin) {
    const std::size_t start = code_point_start_before(text, end);
    std::size_t length;
    if (!is_white_space(code_point_at(text, start, &length))) break;
    end = start;
  }
  // The result is a view into the caller's bytes and must not outlive them.
  return text.substr(begin, end - begin);
}

}  // namespace golden_live
