#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace vesk {

using Instant = std::chrono::sys_seconds;

/// The instant written as "YYYY-MM-DDTHH:MM:SSZ" (UTC), or none when `text` is not in that form
/// or names no real date. A fraction of a second before the 'Z' is accepted and dropped.
std::optional<Instant> parse_timestamp(std::string_view text);

/// `when` as "YYYY-MM-DDTHH:MM:SSZ" (UTC).
std::string format_timestamp(Instant when);

/// How long ago something happened, in the largest whole unit that fits, always ending in
/// " ago": "0 seconds ago", "1 minute ago", "3 hours ago". A negative age gives "in the future".
std::string describe_age(std::chrono::seconds age);

}  // namespace vesk
