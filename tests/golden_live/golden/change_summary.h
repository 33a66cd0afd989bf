#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace golden_live {

/// The line under a blessed or created `.exitcode` file that says what
/// changed: "  exit code 0 \u2192 3", the old code "(none)" when the file
/// held none or did not exist.
std::string exit_code_change(std::optional<std::int32_t> before, std::int32_t after);

/// The line under a blessed or created stream file (`stream` "stdout",
/// "stderr"): "  stdout +2 \u22121 lines", counted as `line_changes` counts.
std::string stream_change(std::string_view stream, std::string_view before,
                          std::string_view after);

}  // namespace golden_live
