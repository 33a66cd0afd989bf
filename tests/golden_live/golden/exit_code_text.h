#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace golden_live {

/// Why a text is not an exit code.
struct ExitCodeParseError {
  std::string description;
};

/// Parses a decimal 32-bit signed integer: at most one leading '+' or '-',
/// then one or more ASCII digits and nothing else (no white space: trim
/// first). Leading zeros are fine.
std::variant<std::int32_t, ExitCodeParseError> parse_exit_code(std::string_view text);

}  // namespace golden_live
