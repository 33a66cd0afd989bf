/*
 * Converts between UTC timestamp text and whole-second instants, and puts ages into words. Parsing
 * goes from shape to meaning: separators, digits, optional fraction, then calendar and clock
 * ranges, with none at the first stage that fails. Formatting splits an instant into day and time
 * of day, so parsed text without a fraction comes back unchanged.
 */
#include "vesk/timestamp.h"

#include <charconv>
#include <cstdio>

namespace vesk {
namespace {

// Reads exactly `width` ASCII digits at `pos`.
std::optional<int> read_digits(std::string_view text, std::size_t pos, std::size_t width) {
  if (pos + width > text.size()) return std::nullopt;
  int value = 0;
  for (std::size_t i = pos; i < pos + width; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

std::string plural(long long count, const char* unit) {
  std::string text = std::to_string(count) + " " + unit;
  if (count != 1) text += "s";
  return text + " ago";
}

}  // namespace

std::optional<Instant> parse_timestamp(std::string_view text) {
  // Layout: YYYY-MM-DDTHH:MM:SS[.fraction]Z
  constexpr std::size_t kFixedLength = 19;
  // The minimum of 20 characters, 19 fixed ones and the 'Z', keeps the indexes used below within
  // the text.
  if (text.size() < kFixedLength + 1 || text.back() != 'Z') return std::nullopt;
  if (text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':') {
    return std::nullopt;
  }
  auto year = read_digits(text, 0, 4);
  auto month = read_digits(text, 5, 2);
  auto day = read_digits(text, 8, 2);
  auto hour = read_digits(text, 11, 2);
  auto minute = read_digits(text, 14, 2);
  auto second = read_digits(text, 17, 2);
  if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;

  // What lies between the seconds and the 'Z': ".25" for "2026-05-10T14:00:00.25Z". A lone "." is
  // refused, as at least one digit must follow.
  std::string_view rest = text.substr(kFixedLength, text.size() - kFixedLength - 1);
  if (!rest.empty()) {
    if (rest.size() < 2 || rest[0] != '.') return std::nullopt;
    for (char c : rest.substr(1)) {
      if (c < '0' || c > '9') return std::nullopt;
    }
  }

  const std::chrono::year_month_day date{std::chrono::year{*year},
                                         std::chrono::month{static_cast<unsigned>(*month)},
                                         std::chrono::day{static_cast<unsigned>(*day)}};
  // ok() refuses dates such as 2026-02-30. A leap second written as :60 is refused too.
  if (!date.ok() || *hour > 23 || *minute > 59 || *second > 59) return std::nullopt;
  return Instant{std::chrono::sys_days{date}} + std::chrono::hours{*hour} +
         std::chrono::minutes{*minute} + std::chrono::seconds{*second};
}

std::string format_timestamp(Instant when) {
  // floor rounds towards the past even before 1970, so the time of day is not negative.
  const auto day_start = std::chrono::floor<std::chrono::days>(when);
  const std::chrono::year_month_day date{day_start};
  const std::chrono::hh_mm_ss clock{when - day_start};
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02dZ",
                static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()), static_cast<int>(clock.hours().count()),
                static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()));
  return buffer;
}

std::string describe_age(std::chrono::seconds age) {
  using namespace std::chrono;
  // Each limit belongs to the next unit and remainders are dropped: 59 gives "59 seconds ago", 60
  // and 119 both give "1 minute ago". Days are the largest unit, so ages keep counting in days.
  if (age < seconds{0}) return "in the future";
  if (age < minutes{1}) return plural(age.count(), "second");
  if (age < hours{1}) return plural(floor<minutes>(age).count(), "minute");
  if (age < days{1}) return plural(floor<hours>(age).count(), "hour");
  return plural(floor<days>(age).count(), "day");
}

}  // namespace vesk
