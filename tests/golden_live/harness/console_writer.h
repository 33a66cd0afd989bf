#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <iosfwd>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "harness/progress_line.h"

namespace golden_live::harness {

/// The status line that a console report keeps at the bottom of its
/// terminal while the run goes on.
struct StatusLine {
  /// The terminal's width, asked before each redraw; none: 80 columns.
  std::function<std::optional<std::size_t>()> columns = [] { return std::optional<std::size_t>(); };
  /// The least time between two redraws: ten a second at most.
  std::chrono::milliseconds period{100};
};

/// Writes the console report, and the warnings that go beside it to the
/// error stream. Without a status line each text goes out whole, at once,
/// from the thread that hands it over. With one, from the run's start to
/// `finish`, a thread of the writer's own is the only one that writes:
/// once a period it erases the status line, writes the texts handed over
/// since, and draws the line again below them, so that the report's lines
/// scroll above it and none is ever cut by it.
class ConsoleWriter {
 public:
  /// A running case is named on the status line once it has run for
  /// `slow_after`.
  ConsoleWriter(std::ostream& out, std::ostream& err, std::optional<StatusLine> status_line,
                std::chrono::milliseconds slow_after);
  ConsoleWriter(const ConsoleWriter&) = delete;
  ConsoleWriter& operator=(const ConsoleWriter&) = delete;
  /// Finishes, as `finish` does.
  ~ConsoleWriter();

  /// The run of `total` cases starts: its clock, and the status line. A
  /// system that refuses the status line's thread gets a report without it.
  void run_started(std::size_t total);
  void case_started(std::string_view name);
  void case_ended(std::string_view name, bool failed);
  /// `report` to the report, then `errors` to the error stream.
  void write(std::string report, std::string errors = {});
  /// Writes what is still to go, erases the status line and ends its
  /// thread; every text after it goes out at once. Does nothing the second
  /// time.
  void finish();
  /// Why the report could not be written; empty while every write succeeded.
  std::string write_error() const;

 private:
  using Clock = std::chrono::steady_clock;
  struct Texts {
    std::string report;
    std::string errors;
  };
  struct RunningCase {
    std::string name;
    Clock::time_point started;
  };

  // The status line's thread: draws once a period until `finish`.
  void draw_until_finished();
  // Where the run stands now; under `mutex_`.
  Progress progress_now() const;
  // The drawing thread's one write: the line erased, `texts`, the line anew
  // (none: left erased).
  void draw(const std::vector<Texts>& texts, const std::string& line);
  // Writes `texts` as they are, from the calling thread; under `mutex_`.
  void write_now(const Texts& texts);
  // Flushes the report; the first failed write is kept with its reason.
  void flush_report_stream();

  std::ostream& out_;
  std::ostream& err_;
  const std::optional<StatusLine> status_line_;
  const std::chrono::milliseconds slow_after_;

  mutable std::mutex mutex_;
  std::condition_variable finishing_;
  bool drawing_ = false;   // texts wait for the drawing thread
  bool finished_ = false;  // the drawing thread is told to end
  std::vector<Texts> pending_;
  std::vector<RunningCase> running_;
  std::size_t total_ = 0, ended_ = 0, failed_ = 0;
  Clock::time_point started_;
  std::string write_error_;
  std::thread drawer_;

  // Only the drawing thread reads and writes it: the line on the screen,
  // empty when none is.
  std::string drawn_;
};

}  // namespace golden_live::harness
