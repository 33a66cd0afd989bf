#pragma once

// POSIX only: the networks of a sealed run's threads (Linux).
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "system/unique_fd.h"

namespace golden_live {

/// Brings up the loopback interface of the calling thread's network; the
/// error otherwise.
std::string bring_up_loopback();

/// Network namespaces with only loopback up, one for each thread of a
/// sealed run that runs the tool, so that two cases on two threads may
/// listen on the same port. The kernel makes them one at a time, at about
/// half a millisecond each, so they are made on a thread of this object's
/// from the run's start on, while the run sets itself up, and each thread
/// that starts takes the next one made.
class PrivateNetworks {
 public:
  /// Starts making `count` networks.
  explicit PrivateNetworks(std::size_t count);
  PrivateNetworks(const PrivateNetworks&) = delete;
  PrivateNetworks& operator=(const PrivateNetworks&) = delete;
  /// Stops making them; what no thread took is closed.
  ~PrivateNetworks();

  /// Waits for the first network: the error when it could not be made.
  std::string first_made();
  /// Makes no more than `count` in all: fewer threads run than expected.
  void limit(std::size_t count);
  /// Moves the calling thread into the next network made, waiting for it;
  /// when none is left to come, into one made now. The error when it could
  /// not: the thread then shares the first one.
  std::string enter();

 private:
  void make_until_stopped(const std::stop_token& stop);

  std::mutex mutex_;
  std::condition_variable made_one_;
  std::deque<UniqueFd> made_;  ///< guarded by mutex_
  UniqueFd first_;             ///< guarded by mutex_: for the threads that get none
  std::string error_;          ///< guarded by mutex_: why the maker stopped early
  std::size_t wanted_;         ///< guarded by mutex_: how many in all
  std::size_t started_ = 0;    ///< guarded by mutex_: made or being made
  bool making_ = true;         ///< guarded by mutex_
  std::jthread maker_;         ///< last, so that it ends first
};

}  // namespace golden_live
