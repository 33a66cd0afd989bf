// The networks that sealed runs of the tool borrow: each run that overlaps
// another has one of its own, and no two runs hold one at once, however many
// threads ask. These run where this process may make network namespaces
// (root, or a user namespace's owner); elsewhere they are skipped.
#include <gtest/gtest.h>

#if defined(__linux__)
#include <sched.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "seal/private_networks.h"

namespace golden_live {
namespace {

using namespace std::chrono_literals;

// Whether a thread of this process may make a network namespace: tried on a
// thread that then ends, so that this one keeps the caller's.
std::string why_no_networks() {
  std::string why;
  std::thread([&] {
    if (::unshare(CLONE_NEWNET) != 0) why = std::strerror(errno);
  }).join();
  return why;
}

ino_t identity_of(int ns) {
  struct stat status {};
  EXPECT_EQ(::fstat(ns, &status), 0) << std::strerror(errno);
  return status.st_ino;
}

ino_t own_network() {
  struct stat status {};
  EXPECT_EQ(::stat("/proc/thread-self/ns/net", &status), 0) << std::strerror(errno);
  return status.st_ino;
}

// Runs that all start before any ends each get a network of their own; none
// is the caller's.
TEST(PrivateNetworks, RunsThatOverlapEachHaveTheirOwn) {
  if (const std::string why = why_no_networks(); !why.empty()) GTEST_SKIP() << why;
  constexpr std::size_t kRuns = 8;
  PrivateNetworks networks(kRuns);
  ASSERT_EQ(networks.first_made(), "");

  std::mutex mutex;
  std::condition_variable all_hold;
  std::size_t holding = 0;
  std::vector<ino_t> held;
  bool overlapped = true;
  std::vector<std::jthread> runs;
  for (std::size_t i = 0; i < kRuns; ++i) {
    runs.emplace_back([&] {
      const PrivateNetworks::Lease lease = networks.take();
      ASSERT_GE(lease.fd(), 0) << lease.error();
      std::unique_lock lock(mutex);
      held.push_back(identity_of(lease.fd()));
      ++holding;
      all_hold.notify_all();
      // A run that waited for another to give its network back never
      // overlaps it: the wait is bounded so that the test tells it.
      if (!all_hold.wait_for(lock, 5s, [&] { return holding == kRuns; })) overlapped = false;
    });
  }
  runs.clear();

  EXPECT_TRUE(overlapped) << "a run waited for another's network";
  const std::set<ino_t> distinct(held.begin(), held.end());
  EXPECT_EQ(distinct.size(), kRuns);
  EXPECT_EQ(distinct.count(own_network()), 0u);
}

// Many runs, one after the other on each of many threads: a network is never
// lent to two runs at once, and no more are made than threads ask for.
TEST(PrivateNetworks, NoNetworkIsLentToTwoRunsAtOnce) {
  if (const std::string why = why_no_networks(); !why.empty()) GTEST_SKIP() << why;
  constexpr std::size_t kThreads = 6;
  constexpr int kRunsEach = 25;
  PrivateNetworks networks(kThreads);

  std::mutex mutex;
  std::set<ino_t> lent;
  std::set<ino_t> ever;
  std::vector<std::string> faults;
  std::vector<std::jthread> threads;
  for (std::size_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int run = 0; run < kRunsEach; ++run) {
        const PrivateNetworks::Lease lease = networks.take();
        if (lease.fd() < 0) {
          const std::lock_guard lock(mutex);
          faults.push_back("no network: " + lease.error());
          return;
        }
        const ino_t network = identity_of(lease.fd());
        {
          const std::lock_guard lock(mutex);
          if (!lent.insert(network).second) faults.push_back("one network lent to two runs");
          ever.insert(network);
        }
        // The run, long enough for another thread to take a network meanwhile.
        std::this_thread::sleep_for(200us);
        const std::lock_guard lock(mutex);
        // Off the set before the lease gives it back.
        lent.erase(network);
      }
    });
  }
  threads.clear();

  EXPECT_EQ(faults, std::vector<std::string>{});
  EXPECT_LE(ever.size(), kThreads);
}

}  // namespace
}  // namespace golden_live

#endif
