// The networks of a sealed run's threads (Linux): network namespaces made
// on a thread of their own, and entered with setns.
#include <fcntl.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "process/private_networks.h"
#if defined(__linux__)
#include <sched.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "system/all_signals_blocked-posix.h"
#include "system/system_error.h"

namespace golden_live {

std::string bring_up_loopback() {
  const UniqueFd socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!socket) return os_error("socket", errno);
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  // The present flags are read first because SIOCSIFFLAGS takes the whole set, and IFF_UP is to be
  // added to it.
  if (::ioctl(socket.get(), SIOCGIFFLAGS, &request) != 0) return os_error("SIOCGIFFLAGS", errno);
  request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
  if (::ioctl(socket.get(), SIOCSIFFLAGS, &request) != 0) return os_error("SIOCSIFFLAGS", errno);
  return {};
}

#if defined(__linux__)

namespace {

// Moves the calling thread into a new network with loopback up.
std::string make_network_here() {
  if (::unshare(CLONE_NEWNET) != 0) return os_error("unshare(CLONE_NEWNET)", errno);
  return bring_up_loopback();
}

}  // namespace

PrivateNetworks::PrivateNetworks(std::size_t count) : wanted_(count) {
  // It starts before the run's interrupt watch.
  const AllSignalsBlocked blocked;
  try {
    maker_ = std::jthread([this](const std::stop_token& stop) { make_until_stopped(stop); });
  } catch (const std::system_error& error) {
    // No lock is needed: no maker thread exists. With making_ false, later waits return at once
    // instead of blocking for ever.
    error_ = std::string("no thread to make networks on: ") + error.what();
    making_ = false;
  }
}

PrivateNetworks::~PrivateNetworks() {
  if (maker_.joinable()) {
    maker_.request_stop();
    maker_.join();
  }
}

void PrivateNetworks::limit(std::size_t count) {
  const std::lock_guard lock(mutex_);
  // The limit can only go down, and networks already begun are kept: with 3 started, limit(2) lets
  // the third finish and prevents a fourth.
  wanted_ = std::min(wanted_, count);
}

void PrivateNetworks::make_until_stopped(const std::stop_token& stop) {
  for (;;) {
    {
      const std::lock_guard lock(mutex_);
      if (stop.stop_requested() || started_ >= wanted_) {
        making_ = false;
        made_one_.notify_all();
        return;
      }
      // Counted under the lock, but made outside it, so that enter and limit need not wait for the
      // kernel's work.
      ++started_;
    }
    // This thread runs no tool: it is left in the last network it made.
    UniqueFd network;
    std::string error = make_network_here();
    if (error.empty()) {
      // The open descriptor keeps this network alive once the thread moves on to its next one.
      network.reset(::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC));
      if (!network) error = os_error("open of /proc/thread-self/ns/net", errno);
    }
    const std::lock_guard lock(mutex_);
    if (!network) {
      error_ = std::move(error);
      making_ = false;
      made_one_.notify_all();
      return;
    }
    // A duplicate, because the queued descriptor is closed by the thread that takes it, while this
    // one must last as long as the object.
    if (!first_) first_.reset(::fcntl(network.get(), F_DUPFD_CLOEXEC, 0));
    made_.push_back(std::move(network));
    made_one_.notify_all();
  }
}

std::string PrivateNetworks::first_made() {
  std::unique_lock lock(mutex_);
  // A network that was made counts as success even if the maker failed later; error_ is looked at
  // only when there is no first one.
  made_one_.wait(lock, [&] { return first_ || !making_; });
  if (first_) return {};
  return error_.empty() ? "no network was made" : error_;
}

// Takes the oldest queued network. Once the maker has stopped and the queue is empty, the calling
// thread makes its own, without the lock.
std::string PrivateNetworks::enter() {
  UniqueFd network;
  int shared = -1;
  {
    std::unique_lock lock(mutex_);
    made_one_.wait(lock, [&] { return !made_.empty() || !making_; });
    if (!made_.empty()) {
      network = std::move(made_.front());
      made_.pop_front();
    }
    shared = first_.get();  // open as long as this object
  }
  std::string error;
  if (network) {
    // Having joined the network, the thread keeps it alive itself, so the descriptor may close on
    // return.
    if (::setns(network.get(), CLONE_NEWNET) == 0) return {};
    error = os_error("setns into a network", errno);
  } else {
    error = make_network_here();
    if (error.empty()) return {};
  }
  // make_network_here may fail after unshare succeeded, leaving the thread in a network whose
  // loopback is down; the first network has it up. The error is returned even when this move
  // works, so a non-empty result does not mean that the thread has no usable network.
  if (shared >= 0 && ::setns(shared, CLONE_NEWNET) != 0) {
    error += "; " + os_error("setns into the first network", errno);
  }
  return error;
}

#else

// making_ starts false, as no maker thread runs here.
PrivateNetworks::PrivateNetworks(std::size_t) : wanted_(0), making_(false) {}
PrivateNetworks::~PrivateNetworks() = default;
std::string PrivateNetworks::first_made() { return "sealed runs need Linux"; }
void PrivateNetworks::limit(std::size_t) {}
std::string PrivateNetworks::enter() { return "sealed runs need Linux"; }

#endif

}  // namespace golden_live
