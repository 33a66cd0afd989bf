// The networks of a sealed run's tools (Linux): network namespaces made on
// a few threads of their own, and lent to one run at a time.
#include <fcntl.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "seal/private_networks.h"
#if defined(__linux__)
#include <sched.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "seal/effective_capabilities-posix.h"
#include "system/all_signals_blocked-posix.h"
#include "system/system_error.h"

namespace golden_live {

std::string bring_up_loopback() {
  const UniqueFd socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!socket) return os_error("socket", errno);
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  if (::ioctl(socket.get(), SIOCGIFFLAGS, &request) != 0) return os_error("SIOCGIFFLAGS", errno);
  request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
  if (::ioctl(socket.get(), SIOCSIFFLAGS, &request) != 0) return os_error("SIOCSIFFLAGS", errno);
  return {};
}

#if defined(__linux__)

namespace {

// Moves the calling thread into a new network with loopback up.
std::string make_network_here() {
  const RaisedCapabilities raised;
  if (::unshare(CLONE_NEWNET) != 0) return os_error("unshare(CLONE_NEWNET)", errno);
  return bring_up_loopback();
}

}  // namespace

PrivateNetworks::PrivateNetworks(std::size_t expected)
    : most_(std::max<std::size_t>(expected, 1)), expected_(expected) {
  // They start before the run's interrupt watch.
  const AllSignalsBlocked blocked;
  const std::size_t makers = std::min(most_, kMostMakers);
  const std::lock_guard lock(mutex_);
  for (std::size_t i = 0; i < makers; ++i) {
    try {
      makers_.emplace_back([this](const std::stop_token& stop) { make_until_stopped(stop); });
    } catch (const std::system_error& error) {
      if (makers_.empty()) error_ = std::string("no thread to make networks on: ") + error.what();
      break;
    }
  }
  making_ = makers_.size();
}

PrivateNetworks::~PrivateNetworks() {
  for (std::jthread& maker : makers_) maker.request_stop();
  // Each joins as makers_ goes.
}

void PrivateNetworks::limit(std::size_t count) {
  const std::lock_guard lock(mutex_);
  most_ = std::min(most_, std::max<std::size_t>(count, 1));
  expected_ = std::min(expected_, count);
  more_wanted_.notify_all();
}

bool PrivateNetworks::wanted() const {
  // The first is made at once: the run's start waits for it.
  return started_ < most_ && (started_ == 0 || free_.size() + being_made() < waiting_ + expected_);
}

void PrivateNetworks::make_until_stopped(const std::stop_token& stop) {
  std::unique_lock lock(mutex_);
  for (;;) {
    more_wanted_.wait(lock, stop, [&] { return wanted() || no_more(); });
    if (stop.stop_requested() || no_more()) break;
    ++started_;
    lock.unlock();
    // This thread runs no tool: it is left in the last network it made.
    UniqueFd network;
    std::string error = make_network_here();
    if (error.empty()) {
      network.reset(::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC));
      if (!network) error = os_error("open of /proc/thread-self/ns/net", errno);
    }
    lock.lock();
    if (!network) {
      // The runs share those made so far.
      error_ = std::move(error);
      break;
    }
    ++made_;
    free_.push_back(std::move(network));
    free_one_.notify_one();
  }
  // The others stop too when nothing more is to be made.
  more_wanted_.notify_all();
  if (--making_ == 0) free_one_.notify_all();
}

std::string PrivateNetworks::first_made() {
  std::unique_lock lock(mutex_);
  free_one_.wait(lock, [&] { return made_ > 0 || making_ == 0; });
  if (made_ > 0) return {};
  return error_.empty() ? "no network was made" : error_;
}

PrivateNetworks::Lease PrivateNetworks::take() {
  std::unique_lock lock(mutex_);
  if (expected_ > 0) --expected_;
  if (free_.empty()) {
    ++waiting_;
    more_wanted_.notify_one();
    // Those lent out come back as their runs end.
    free_one_.wait(lock, [&] { return !free_.empty() || (making_ == 0 && made_ == 0); });
    --waiting_;
  }
  if (free_.empty())
    return Lease(*this, UniqueFd(), error_.empty() ? "no network was made" : error_);
  UniqueFd network = std::move(free_.back());
  free_.pop_back();
  return Lease(*this, std::move(network), {});
}

void PrivateNetworks::give_back(UniqueFd network) {
  const std::lock_guard lock(mutex_);
  free_.push_back(std::move(network));
  free_one_.notify_one();
}

#else

PrivateNetworks::PrivateNetworks(std::size_t) : most_(0), expected_(0) {}
PrivateNetworks::~PrivateNetworks() = default;
std::string PrivateNetworks::first_made() { return "sealed runs need Linux"; }
void PrivateNetworks::limit(std::size_t) {}
PrivateNetworks::Lease PrivateNetworks::take() {
  return Lease(*this, UniqueFd(), "sealed runs need Linux");
}
void PrivateNetworks::give_back(UniqueFd) {}

#endif

}  // namespace golden_live
