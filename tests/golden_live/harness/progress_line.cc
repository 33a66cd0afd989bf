/*
 * Formats the status line's text from a snapshot of counts and times, without keeping state of its
 * own.
 */
#include "harness/progress_line.h"

#include <cstdio>

namespace golden_live::harness {

std::string clock_time(std::chrono::milliseconds time) {
  // The cast drops the fraction: 59,999 ms shows as 0:59, and 3,600,000 ms is the first time shown
  // with hours, 1:00:00.
  const long long seconds = std::chrono::duration_cast<std::chrono::seconds>(time).count();
  char buf[32];
  if (seconds >= 3600) {
    std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60,
                  seconds % 60);
  } else {
    std::snprintf(buf, sizeof buf, "%lld:%02lld", seconds / 60, seconds % 60);
  }
  return buf;
}

std::string progress_line(const Progress& progress, std::size_t columns) {
  std::string line = "[ " + std::to_string(progress.ended) + '/' + std::to_string(progress.total) +
                     " ]  " + std::to_string(progress.running) + " running  " +
                     std::to_string(progress.failed) + " failed  " + clock_time(progress.elapsed);
  for (std::size_t i = 0; i < progress.slow.size(); ++i) {
    line += i == 0 ? "  slow: " : ", ";
    line += progress.slow[i].first + ' ' + clock_time(progress.slow[i].second);
  }
  // Zero columns leaves the line uncut and keeps the unsigned `columns - 1` from wrapping round.
  if (columns > 0 && line.size() > columns - 1) line.resize(columns - 1);
  return line;
}

}  // namespace golden_live::harness
