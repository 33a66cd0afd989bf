/*
 * Writes an instant as UTC text cut to whole seconds; both public functions share one formatter,
 * and only iso_time_ago adds the closing Z.
 */
#include "text/iso_time.h"

#include <cstdio>

namespace golden_live {
namespace {

std::string date_time_text(std::chrono::sys_seconds instant) {
  using namespace std::chrono;
  // Flooring to the day keeps the time of day from going negative: one second before 1970 is
  // 1969-12-31 and 23:59:59.
  const sys_days day = floor<days>(instant);
  const year_month_day date{day};
  const hh_mm_ss time{instant - day};
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return buf;
}

}  // namespace

// floor, not a cast: a cast rounds towards zero, which rounds up before 1970.
std::string utc_date_time(std::chrono::system_clock::time_point instant) {
  return date_time_text(std::chrono::floor<std::chrono::seconds>(instant));
}

std::string iso_time_ago(std::chrono::system_clock::time_point now, std::chrono::seconds span) {
  // now is floored before span comes off: 12:00:05.9 less 10 s gives 11:59:55Z.
  return date_time_text(std::chrono::floor<std::chrono::seconds>(now) - span) + "Z";
}

}  // namespace golden_live
