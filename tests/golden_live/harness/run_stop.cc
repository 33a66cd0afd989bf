/*
 * Keeps the first reason given for ending a run, then requests the stop; a later reason of either
 * kind changes nothing.
 */
#include "harness/run_stop.h"

namespace golden_live::harness {

void RunStop::interrupt(Interrupt interrupt) {
  {
    std::lock_guard lock(mutex_);
    if (decided_) return;
    decided_ = true;
    interruption_ = std::move(interrupt);
  }
  // Requested after the lock is released: stop callbacks run inside this call, and one that asked
  // for the reason would deadlock.
  source_.request_stop();
}

void RunStop::report_unwritable(std::string why) {
  {
    std::lock_guard lock(mutex_);
    if (decided_) return;
    decided_ = true;
    report_error_ = std::move(why);
  }
  source_.request_stop();
}

std::optional<Interrupt> RunStop::interruption() const {
  std::lock_guard lock(mutex_);
  return interruption_;
}

std::string RunStop::report_error() const {
  std::lock_guard lock(mutex_);
  return report_error_;
}

}  // namespace golden_live::harness
