#pragma once

#include <functional>
#include <memory>

#include "harness/run_stop.h"

namespace golden_live::harness {

/// Turns the interrupts a console program gets into an ordinary call of
/// `on_interrupt`, on a thread of the watch's own: SIGINT, SIGTERM and SIGHUP
/// on POSIX; Ctrl-C, Ctrl-Break and the console's closing on Windows. No real
/// work runs in a signal handler.
///
/// POSIX: the watch blocks those signals in the calling thread and waits for
/// them with sigwait, so it must be made before the program starts any other
/// thread (which inherit the block). They stay blocked after the watch ends:
/// one that arrives while the program ends is dropped instead of changing its
/// exit status. Windows: closing the console ends the program once the
/// handler returns, so the watch holds the system's handler thread until the
/// program exits by itself.
class InterruptWatch {
 public:
  explicit InterruptWatch(std::function<void(Interrupt)> on_interrupt);
  InterruptWatch(const InterruptWatch&) = delete;
  InterruptWatch& operator=(const InterruptWatch&) = delete;
  ~InterruptWatch();

 private:
  class Watcher;
  std::unique_ptr<Watcher> watcher_;
};

}  // namespace golden_live::harness
