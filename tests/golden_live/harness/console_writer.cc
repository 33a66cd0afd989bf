#include "harness/console_writer.h"

#include <algorithm>
#include <ostream>
#include <system_error>
#include <utility>

#include "harness/report_stream.h"

namespace golden_live::harness {
namespace {

// Erases from the cursor to the end of its line. After each draw the cursor
// goes back to the line's start, so this erases the whole status line; and
// a line something else writes meanwhile (the interrupt notice on stderr)
// covers the status line instead of running on after it.
constexpr std::string_view kEraseLine = "\x1b[K";
constexpr std::size_t kColumnsUnknown = 80;

}  // namespace

ConsoleWriter::ConsoleWriter(std::ostream& out, std::ostream& err,
                             std::optional<StatusLine> status_line,
                             std::chrono::milliseconds slow_after)
    : out_(out), err_(err), status_line_(std::move(status_line)), slow_after_(slow_after) {}

ConsoleWriter::~ConsoleWriter() { finish(); }

void ConsoleWriter::run_started(std::size_t total) {
  std::lock_guard lock(mutex_);
  total_ = total;
  started_ = Clock::now();
  if (!status_line_ || drawer_.joinable()) return;
  try {
    drawer_ = std::thread([this] { draw_until_finished(); });
    drawing_ = true;
  } catch (const std::system_error&) {
    // A process limit that refuses one more thread costs the line, not the run.
  }
}

void ConsoleWriter::case_started(std::string_view name) {
  if (!status_line_) return;
  std::lock_guard lock(mutex_);
  running_.push_back({std::string(name), Clock::now()});
}

void ConsoleWriter::case_ended(std::string_view name, bool failed) {
  if (!status_line_) return;
  std::lock_guard lock(mutex_);
  std::erase_if(running_, [&](const RunningCase& running) { return running.name == name; });
  ++ended_;
  if (failed) ++failed_;
}

void ConsoleWriter::write(std::string report, std::string errors) {
  std::lock_guard lock(mutex_);
  Texts texts{std::move(report), std::move(errors)};
  // No wake-up: the drawing thread takes the texts at its next period, so a
  // case's end costs no thread switch.
  if (drawing_) {
    pending_.push_back(std::move(texts));
  } else {
    write_now(texts);
  }
}

void ConsoleWriter::finish() {
  {
    std::lock_guard lock(mutex_);
    if (!drawer_.joinable()) return;
    finished_ = true;
  }
  finishing_.notify_all();
  drawer_.join();
  // Texts handed over while the thread was ending, which it may have missed.
  std::lock_guard lock(mutex_);
  drawing_ = false;
  for (const Texts& texts : std::exchange(pending_, {})) write_now(texts);
}

std::string ConsoleWriter::write_error() const {
  std::lock_guard lock(mutex_);
  return write_error_;
}

void ConsoleWriter::draw_until_finished() {
  std::unique_lock lock(mutex_);
  for (;;) {
    const bool last = finished_;
    const std::vector<Texts> texts = std::exchange(pending_, {});
    const Progress now = progress_now();
    // The stream is written outside the lock: a slow terminal holds up no
    // case that ends meanwhile.
    lock.unlock();
    std::string line;
    if (!last) line = progress_line(now, status_line_->columns().value_or(kColumnsUnknown));
    draw(texts, line);
    lock.lock();
    if (last) return;
    finishing_.wait_for(lock, status_line_->period, [this] { return finished_; });
  }
}

Progress ConsoleWriter::progress_now() const {
  const Clock::time_point now = Clock::now();
  Progress progress{
      .ended = ended_,
      .total = total_,
      .running = running_.size(),
      .failed = failed_,
      .elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - started_),
      .slow = {}};
  for (const RunningCase& running : running_) {
    const auto so_far =
        std::chrono::duration_cast<std::chrono::milliseconds>(now - running.started);
    if (so_far >= slow_after_) progress.slow.emplace_back(running.name, so_far);
  }
  std::stable_sort(progress.slow.begin(), progress.slow.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  return progress;
}

void ConsoleWriter::draw(const std::vector<Texts>& texts, const std::string& line) {
  if (texts.empty() && line == drawn_) return;
  std::string report;
  if (!drawn_.empty()) report = kEraseLine;
  for (const Texts& text : texts) {
    report += text.report;
    if (text.errors.empty()) continue;
    // Both streams may be the one terminal: the report so far goes first.
    out_ << report;
    report.clear();
    flush_report_stream();
    err_ << text.errors;
    err_.flush();
  }
  if (!line.empty()) report += line + '\r';
  out_ << report;
  flush_report_stream();
  drawn_ = line;
}

void ConsoleWriter::write_now(const Texts& texts) {
  out_ << texts.report;
  if (write_error_.empty()) write_error_ = flush_report(out_);
  if (texts.errors.empty()) return;
  err_ << texts.errors;
  err_.flush();
}

void ConsoleWriter::flush_report_stream() {
  std::string why = flush_report(out_);
  if (why.empty()) return;
  std::lock_guard lock(mutex_);
  if (write_error_.empty()) write_error_ = std::move(why);
}

}  // namespace golden_live::harness
