#pragma once

// POSIX only: the networks that sealed runs of the tool get (Linux).
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "system/unique_fd.h"

namespace golden_live {

/// Brings up the loopback interface of the calling thread's network; the
/// error otherwise.
std::string bring_up_loopback();

/// Network namespaces with only loopback up, each lent to one run of the
/// tool at a time, so that two cases that overlap may listen on the same
/// port. The kernel takes half a millisecond or more for each, so they are
/// made on threads of this object's from the run's start on, while the run
/// sets itself up, and a run that ends gives its network back for the next:
/// no more are made than the runs that overlap need.
class PrivateNetworks {
 public:
  class Lease;

  /// Starts making them: `expected` runs are about to ask for one (the
  /// threads that will run the tool), and no more than that many are made.
  explicit PrivateNetworks(std::size_t expected);
  PrivateNetworks(const PrivateNetworks&) = delete;
  PrivateNetworks& operator=(const PrivateNetworks&) = delete;
  /// Stops making them; every lease has ended by now.
  ~PrivateNetworks();

  /// Waits for the first network: the error when it could not be made.
  std::string first_made();
  /// Makes no more than `count` in all: fewer threads run than expected.
  void limit(std::size_t count);
  /// A network that no run uses, made or given back, waiting for one while
  /// none is free; the error when none can come (no network was made).
  Lease take();

 private:
  /// Three makers make fifteen networks in half the time one takes; more
  /// than that wait on each other in the kernel.
  static constexpr std::size_t kMostMakers = 3;

  void give_back(UniqueFd network);
  /// Whether a run waits, or is about to ask, with no network free or on
  /// its way for it.
  bool wanted() const;
  /// Whether every network has been started, or making one failed.
  bool no_more() const { return started_ >= most_ || !error_.empty(); }
  std::size_t being_made() const { return started_ - made_; }
  void make_until_stopped(const std::stop_token& stop);

  std::mutex mutex_;
  std::condition_variable free_one_;         ///< a network is free, or none can come
  std::condition_variable_any more_wanted_;  ///< wakes the maker
  std::vector<UniqueFd> free_;               ///< guarded by mutex_
  std::string error_;                        ///< guarded by mutex_: why the makers stopped early
  std::size_t most_;                         ///< guarded by mutex_: how many in all
  std::size_t expected_;              ///< guarded by mutex_: runs yet to ask for the first time
  std::size_t waiting_ = 0;           ///< guarded by mutex_: runs that wait for one
  std::size_t started_ = 0;           ///< guarded by mutex_: made or being made
  std::size_t made_ = 0;              ///< guarded by mutex_
  std::size_t making_ = 0;            ///< guarded by mutex_: makers still at work; more may come
  std::vector<std::jthread> makers_;  ///< last, so that they end first
};

/// A network lent to one run of the tool, given back when the lease ends:
/// end it only once nothing the run started is left in the network.
class PrivateNetworks::Lease {
 public:
  Lease(Lease&& other) noexcept = default;
  Lease& operator=(Lease&&) = delete;
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;
  ~Lease() {
    if (network_) owner_->give_back(std::move(network_));
  }

  /// The network namespace to enter; -1 with an error.
  int fd() const { return network_.get(); }
  /// Why there is no network; empty otherwise.
  const std::string& error() const { return error_; }

 private:
  friend class PrivateNetworks;
  Lease(PrivateNetworks& owner, UniqueFd network, std::string error)
      : owner_(&owner), network_(std::move(network)), error_(std::move(error)) {}

  PrivateNetworks* owner_;
  UniqueFd network_;
  std::string error_;
};

}  // namespace golden_live
