#include "vesk/timestamp.h"

#include <gtest/gtest.h>

#include <string>

namespace vesk {
namespace {

using namespace std::chrono;

Instant at(int y, unsigned m, unsigned d, int hh, int mm, int ss) {
  return Instant{sys_days{year{y} / month{m} / day{d}}} + hours{hh} + minutes{mm} + seconds{ss};
}

// Well-formed UTC timestamps parse to the right instant; the fraction is dropped.
TEST(Timestamp, ParsesUtcTimestamps) {
  struct Case {
    const char* text;
    Instant expected;
  };
  for (const auto& c : {Case{"2026-05-10T14:00:00Z", at(2026, 5, 10, 14, 0, 0)},
                        Case{"2024-02-29T23:59:59Z", at(2024, 2, 29, 23, 59, 59)},
                        Case{"1970-01-01T00:00:00Z", Instant{}},
                        Case{"2026-05-10T14:00:56.999Z", at(2026, 5, 10, 14, 0, 56)}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_timestamp(c.text), c.expected);
  }
}

// Anything else is refused rather than guessed at.
TEST(Timestamp, RefusesMalformedOrImpossibleTimes) {
  for (const char* text :
       {"", "2026-05-10", "2026-05-10T14:00:00", "2026-05-10 14:00:00Z",
        "2026-05-10T14:00:00+00:00", "2023-02-29T00:00:00Z", "2026-13-01T00:00:00Z",
        "2026-04-31T00:00:00Z", "2026-05-10T24:00:00Z", "2026-05-10T14:60:00Z",
        "2026-05-10T14:00:60Z", "2026-05-10T14:00:00.Z", "2026-05-10T14:00:00.5xZ",
        "20a6-05-10T14:00:00Z", "+026-05-10T14:00:00Z", "yesterday"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parse_timestamp(text).has_value());
  }
}

// Formatting is zero-padded UTC and round-trips through parsing, across day and year ends.
TEST(Timestamp, FormatsAndRoundTrips) {
  EXPECT_EQ(format_timestamp(at(2026, 5, 10, 14, 0, 0)), "2026-05-10T14:00:00Z");
  EXPECT_EQ(format_timestamp(at(2026, 1, 1, 2, 0, 0) - hours{3}), "2025-12-31T23:00:00Z");
  EXPECT_EQ(format_timestamp(at(2026, 3, 2, 1, 0, 0) - days{5}), "2026-02-25T01:00:00Z");
  const Instant when = at(2031, 7, 4, 9, 8, 7);
  EXPECT_EQ(parse_timestamp(format_timestamp(when)), when);
}

// Ages use the largest whole unit, singular for one, and always end in " ago".
TEST(Timestamp, DescribesAges) {
  struct Case {
    seconds age;
    const char* text;
  };
  for (const auto& c :
       {Case{seconds{0}, "0 seconds ago"}, Case{seconds{1}, "1 second ago"},
        Case{seconds{59}, "59 seconds ago"}, Case{seconds{60}, "1 minute ago"},
        Case{seconds{3599}, "59 minutes ago"}, Case{hours{1}, "1 hour ago"},
        Case{hours{3} + seconds{5}, "3 hours ago"}, Case{hours{23} + minutes{59}, "23 hours ago"},
        Case{days{1}, "1 day ago"}, Case{days{5} + hours{23}, "5 days ago"},
        Case{days{400}, "400 days ago"}, Case{seconds{-1}, "in the future"}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(describe_age(c.age), c.text);
  }
}

}  // namespace
}  // namespace vesk
