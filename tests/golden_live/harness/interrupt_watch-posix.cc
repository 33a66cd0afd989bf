// Interrupts on POSIX: the signals are blocked everywhere and a thread takes
// them with sigwait.
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <system_error>
#include <thread>

#include "harness/interrupt_watch.h"

namespace golden_live::harness {
namespace {

Interrupt interrupt_of(int signal) {
  switch (signal) {
    case SIGINT:
      return {signal, "SIGINT"};
    case SIGTERM:
      return {signal, "SIGTERM"};
    default:
      return {signal, "SIGHUP"};
  }
}

}  // namespace

class InterruptWatch::Watcher {
 public:
  explicit Watcher(std::function<void(Interrupt)> on_interrupt)
      : on_interrupt_(std::move(on_interrupt)) {
    sigemptyset(&signals_);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&signals_, signal);
    if (const int error = ::pthread_sigmask(SIG_BLOCK, &signals_, nullptr); error != 0) {
      throw std::system_error(error, std::generic_category(), "pthread_sigmask");
    }
    thread_ = std::thread([this] { watch(); });
  }

  // The thread is woken with one of its own signals, sent to it alone.
  ~Watcher() {
    ending_ = true;
    if (::pthread_kill(thread_.native_handle(), SIGHUP) == 0) {
      thread_.join();
    } else {
      thread_.detach();  // cannot be woken; it only ever waits
    }
  }

  Watcher(const Watcher&) = delete;
  Watcher& operator=(const Watcher&) = delete;

 private:
  void watch() {
    for (;;) {
      int signal = 0;
      if (::sigwait(&signals_, &signal) != 0) continue;
      if (ending_) return;
      on_interrupt_(interrupt_of(signal));
    }
  }

  std::function<void(Interrupt)> on_interrupt_;
  sigset_t signals_;
  std::atomic<bool> ending_{false};
  std::thread thread_;
};

InterruptWatch::InterruptWatch(std::function<void(Interrupt)> on_interrupt)
    : watcher_(std::make_unique<Watcher>(std::move(on_interrupt))) {}

InterruptWatch::~InterruptWatch() = default;

}  // namespace golden_live::harness
