#include "harness/progress_line.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace golden_live::harness {
namespace {

using std::chrono::milliseconds;

// The counts, the run's clock, then the cases running long, longest first.
TEST(ProgressLine, CountsClockAndSlowCases) {
  const struct {
    const char* scenario;
    Progress progress;
    std::size_t columns;
    std::string line;
  } rows[] = {
      {"at the start",
       {0, 15, 0, 0, milliseconds(0), {}},
       100,
       "[ 0/15 ]  0 running  0 failed  0:00"},
      {"under way",
       {412, 1015, 3, 2, milliseconds(14'900), {}},
       100,
       "[ 412/1015 ]  3 running  2 failed  0:14"},
      {"a case past --slow-after",
       {6, 15, 3, 0, milliseconds(75'000), {{"golden_list_empty", milliseconds(65'000)}}},
       100,
       "[ 6/15 ]  3 running  0 failed  1:15  slow: golden_list_empty 1:05"},
      {"two, longest first as given",
       {6,
        15,
        2,
        1,
        milliseconds(75'000),
        {{"fork_a", milliseconds(70'000)}, {"golden_b", milliseconds(61'000)}}},
       100,
       "[ 6/15 ]  2 running  1 failed  1:15  slow: fork_a 1:10, golden_b 1:01"},
      // One column less than the terminal has: a line as wide as the
      // terminal would wrap on some, and a wrapped line cannot be redrawn.
      {"cut to the terminal",
       {6, 15, 3, 0, milliseconds(75'000), {{"golden_list_empty", milliseconds(65'000)}}},
       41,
       "[ 6/15 ]  3 running  0 failed  1:15  slo"},
      {"exactly one column to spare",
       {0, 15, 0, 0, milliseconds(0), {}},
       36,
       "[ 0/15 ]  0 running  0 failed  0:00"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(progress_line(row.progress, row.columns), row.line) << row.scenario;
  }
}

// Minutes and seconds, hours only once there are any; parts of a second
// never round up.
TEST(ClockTime, MinutesSecondsAndHours) {
  const struct {
    milliseconds time;
    const char* shown;
  } rows[] = {
      {milliseconds(0), "0:00"},
      {milliseconds(999), "0:00"},
      {milliseconds(14'000), "0:14"},
      {milliseconds(59'999), "0:59"},
      {milliseconds(60'000), "1:00"},
      {milliseconds(723'000), "12:03"},
      {milliseconds(3'599'000), "59:59"},
      {milliseconds(3'723'000), "1:02:03"},
      {milliseconds(90'000'000), "25:00:00"},
  };
  for (const auto& row : rows) EXPECT_EQ(clock_time(row.time), row.shown) << row.time.count();
}

}  // namespace
}  // namespace golden_live::harness
