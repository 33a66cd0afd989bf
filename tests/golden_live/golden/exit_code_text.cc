/*
 * Turns the text of an exit code file into a number and back. The parser expects text already
 * trimmed and returns a failure instead of raising one; the writer takes the whole old text and
 * trims it itself to find what to replace.
 */
#include "golden/exit_code_text.h"

#include <cstdint>

#include "text/escape.h"
#include "text/utf8.h"
#include "text/white_space.h"

namespace golden_live {

common::Expected<std::int32_t> parse_exit_code(std::string_view text) {
  if (text.empty()) return common::Failure{"cannot parse an integer from empty text"};
  std::string_view digits = text;
  const bool negative = digits.front() == '-';
  if (negative || digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) {
    return common::Failure{"invalid digit: " + quoted_text(text) + " has a sign and no digits"};
  }
  // Accumulate as a negative number so that -2147483648 fits.
  std::int64_t value = 0;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    const char c = digits[i];
    if (c < '0' || c > '9') {
      return common::Failure{"invalid digit found in " + quoted_text(text) + " at byte " +
                             std::to_string(i + (text.size() - digits.size()))};
    }
    value = value * 10 - (c - '0');
    // The clamp keeps the next multiplication within 64 bits however long the input is, while
    // later bytes are still checked: twenty nines followed by "x" fail on the "x", not on the
    // size.
    if (value < INT64_C(-2147483649)) value = INT64_C(-2147483649);  // saturate; stays out of range
  }
  if (!negative) value = -value;
  if (value > INT32_MAX) {
    return common::Failure{"number too large to fit in a 32-bit signed integer: " +
                           quoted_text(text)};
  }
  if (value < INT32_MIN) {
    return common::Failure{"number too small to fit in a 32-bit signed integer: " +
                           quoted_text(text)};
  }
  return static_cast<std::int32_t>(value);
}

std::string exit_code_text(std::int32_t value, std::string_view old_text) {
  const std::string number = std::to_string(value);
  if (!is_valid_utf8(old_text)) return number + "\n";
  const std::string_view kept = trim_white_space(old_text);
  if (kept.empty()) return number + "\n";
  // The trimmed view points into old_text, so the pointer difference is the length of the leading
  // white space. For " 0\r\n" it is 1, and the value 3 gives " 3\r\n".
  const std::size_t before = static_cast<std::size_t>(kept.data() - old_text.data());
  return std::string(old_text.substr(0, before)) + number +
         std::string(old_text.substr(before + kept.size()));
}

}  // namespace golden_live
