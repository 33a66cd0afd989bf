/*
 * Checks iso_time_ago, which takes a moment and a span and gives the earlier moment as UTC text in
 * whole seconds. One test walks a table of calendar boundaries, the other uses moments that carry
 * milliseconds. Both pass the current time in as an argument, so the results don't depend on the
 * clock or the time zone of the machine.
 */
#include "text/iso_time.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace golden_live {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

// Midnight UTC of the date plus the time of day: 2026y / May / 2 with 1h is 01:00 UTC on 2 May.
// Milliseconds let the callers pass hours, minutes or a fraction of a second.
system_clock::time_point at(year_month_day date, milliseconds time_of_day) {
  return system_clock::time_point(sys_days(date)) + time_of_day;
}

struct TimeRow {
  const char* scenario;
  system_clock::time_point now;
  // Whole seconds, so a fraction in the result's time line can come only from the starting moment.
  seconds span;
  const char* expected;
};

// Exact subtraction on the UTC time line, across day, month, year and leap-day boundaries.
TEST(IsoTimeAgo, CrossesCalendarBoundaries) {
  const TimeRow rows[] = {
      {"3 h back over midnight", at(2026y / May / 2, 1h), 3h, "2026-05-01T22:00:00Z"},
      {"1 day back to the 1st", at(2026y / May / 2, 1h), 24h, "2026-05-01T01:00:00Z"},
      {"5 days back into April", at(2026y / May / 2, 1h), 5 * 24h, "2026-04-27T01:00:00Z"},
      {"3 h back over New Year", at(2027y / January / 1, 2h), 3h, "2026-12-31T23:00:00Z"},
      {"1 day back over New Year", at(2027y / January / 1, 2h), 24h, "2026-12-31T02:00:00Z"},
      {"5 days back over New Year", at(2027y / January / 1, 2h), 5 * 24h, "2026-12-27T02:00:00Z"},
      {"leap day", at(2024y / March / 1, 12h), 24h, "2024-02-29T12:00:00Z"},
      {"no leap day in 2023", at(2023y / March / 1, 12h), 24h, "2023-02-28T12:00:00Z"},
      {"leap day of 2000", at(2000y / March / 1, 0h), 1s, "2000-02-29T23:59:59Z"},
      {"no span", at(2026y / May / 10, 14h), 0s, "2026-05-10T14:00:00Z"},
      {"into 1969", at(1970y / January / 1, 30min), 1h, "1969-12-31T23:30:00Z"},
  };
  for (const TimeRow& row : rows) {
    EXPECT_EQ(iso_time_ago(row.now, row.span), row.expected) << row.scenario;
  }
}

// The fraction of a second is dropped, never rounded up, also before 1970.
TEST(IsoTimeAgo, DropsTheFraction) {
  // Rounding up would turn 14:00:59.999 into 14:01:00.
  const auto now = at(2026y / May / 10, 14h + 59s + 999ms);
  EXPECT_EQ(iso_time_ago(now, 0s), "2026-05-10T14:00:59Z");
  EXPECT_EQ(iso_time_ago(now, 3h), "2026-05-10T11:00:59Z");
  // Here rounding up would carry through every field, into 2027-01-01T00:00:00Z.
  EXPECT_EQ(iso_time_ago(at(2026y / December / 31, 23h + 59min + 59s + 999ms), 0s),
            "2026-12-31T23:59:59Z");
  // Half a second before the epoch is still in the last second of 1969.
  EXPECT_EQ(iso_time_ago(system_clock::time_point(-500ms), 0s), "1969-12-31T23:59:59Z");
  // 1.5 s less 1 s leaves 0.5 s after the epoch, which drops to second 0.
  EXPECT_EQ(iso_time_ago(system_clock::time_point(1500ms), 1s), "1970-01-01T00:00:00Z");
}

}  // namespace
}  // namespace golden_live
