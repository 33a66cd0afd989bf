#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace golden_live::data_cases {

/// What the placeholders of a case file stand for when its case runs.
struct PlaceholderValues {
  std::uint64_t process_id = 0;               ///< `${pid}`: the suite's own
  std::chrono::system_clock::time_point now;  ///< `${now}`, `${now-3h}`
};

/// Why `text` holds a placeholder that is not one (`${pid}`, `${now}`,
/// `${now-<N><unit>}` with the unit s, m, h or d; `$${` stands for `${`),
/// or none when all are.
std::optional<std::string> placeholder_error(std::string_view text);

/// `text` with each placeholder replaced: the process id in decimal, and
/// times as "%Y-%m-%dT%H:%M:%SZ" in UTC (`iso_time_ago`). `text` must have
/// passed `placeholder_error`.
std::string fill_placeholders(std::string_view text, const PlaceholderValues& values);

}  // namespace golden_live::data_cases
