#include "golden/exit_code_text.h"

#include <cstdint>

#include "text/escape.h"

namespace golden_live {

std::variant<std::int32_t, ExitCodeParseError> parse_exit_code(std::string_view text) {
  if (text.empty()) return ExitCodeParseError{"cannot parse an integer from empty text"};
  std::string_view digits = text;
  const bool negative = digits.front() == '-';
  if (negative || digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) {
    return ExitCodeParseError{"invalid digit: " + quoted_text(text) + " has a sign and no digits"};
  }
  // Accumulate as a negative number so that -2147483648 fits.
  std::int64_t value = 0;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    const char c = digits[i];
    if (c < '0' || c > '9') {
      return ExitCodeParseError{"invalid digit found in " + quoted_text(text) + " at byte " +
                                std::to_string(i + (text.size() - digits.size()))};
    }
    value = value * 10 - (c - '0');
    if (value < INT64_C(-2147483649)) value = INT64_C(-2147483649);  // saturate; stays out of range
  }
  if (!negative) value = -value;
  if (value > INT32_MAX) {
    return ExitCodeParseError{"number too large to fit in a 32-bit signed integer: " +
                              quoted_text(text)};
  }
  if (value < INT32_MIN) {
    return ExitCodeParseError{"number too small to fit in a 32-bit signed integer: " +
                              quoted_text(text)};
  }
  return static_cast<std::int32_t>(value);
}

}  // namespace golden_live
