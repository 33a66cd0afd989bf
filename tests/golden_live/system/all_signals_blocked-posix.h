#pragma once

// POSIX only: every signal blocked on the calling thread for a scope.
#include <pthread.h>
#include <signal.h>

namespace golden_live {

/// Blocks every signal on the calling thread until it goes, then restores
/// the mask the thread had. A thread started meanwhile takes no signal (the
/// run's interrupt watch takes them all), and no handler of this program
/// runs on the side of a child that shares its memory.
class AllSignalsBlocked {
 public:
  AllSignalsBlocked() {
    sigset_t all;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &before_);
  }
  ~AllSignalsBlocked() { ::pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  AllSignalsBlocked(const AllSignalsBlocked&) = delete;
  AllSignalsBlocked& operator=(const AllSignalsBlocked&) = delete;

 private:
  sigset_t before_;
};

}  // namespace golden_live
