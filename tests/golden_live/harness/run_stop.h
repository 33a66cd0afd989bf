#pragma once

#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

namespace golden_live::harness {

/// A signal, or on Windows a console event, that interrupts the run.
struct Interrupt {
  int signal = 0;    ///< the POSIX signal's number; the exit status is 128 + it
  std::string name;  ///< as the report shows it: "SIGINT", "Ctrl-Break"
};

/// Why a run ends before every selected case has run: an interrupt, or a
/// report that can no longer be written. Safe to use from any thread; the
/// first reason wins. Requesting the stop runs, on the requesting thread,
/// what the running cases registered on `token()`: their tools are killed.
class RunStop {
 public:
  RunStop() = default;
  RunStop(const RunStop&) = delete;
  RunStop& operator=(const RunStop&) = delete;

  /// Stops the run because of `interrupt`.
  void interrupt(Interrupt interrupt);
  /// Stops the run because the report could not be written; `why` says so.
  void report_unwritable(std::string why);

  bool requested() const { return source_.stop_requested(); }
  std::stop_token token() const { return source_.get_token(); }
  /// What interrupted the run, if anything did.
  std::optional<Interrupt> interruption() const;
  /// Why the report could not be written; empty when it could.
  std::string report_error() const;

 private:
  mutable std::mutex mutex_;
  bool decided_ = false;  // a reason is set; the stop follows outside the lock
  std::optional<Interrupt> interruption_;
  std::string report_error_;
  std::stop_source source_;
};

}  // namespace golden_live::harness
