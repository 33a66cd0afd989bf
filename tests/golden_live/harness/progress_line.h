#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace golden_live::harness {

/// Where a run stands, as the status line at the bottom of a terminal shows it.
struct Progress {
  std::size_t ended = 0;  ///< cases that ended, whatever their verdict
  std::size_t total = 0;  ///< the cases the run selected
  std::size_t running = 0;
  std::size_t failed = 0;
  std::chrono::milliseconds elapsed{};  ///< since the run started
  /// The cases running longer than the run's --slow-after, longest first,
  /// each with how long it has run.
  std::vector<std::pair<std::string, std::chrono::milliseconds>> slow;
};

/// The status line, such as `[ 412/1015 ]  3 running  2 failed  0:14` with
/// `  slow: <name> 1:05, <name> 1:01` after it while some case runs long.
/// Cut to fit `columns` less one, so that the line never
/// wraps (a wrapped line cannot be redrawn in place); case names are ASCII.
std::string progress_line(const Progress& progress, std::size_t columns);

/// A time as the status line shows it: `0:14`, `12:03`, `1:02:03`.
std::string clock_time(std::chrono::milliseconds time);

}  // namespace golden_live::harness
