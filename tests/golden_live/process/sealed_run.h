#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "process/seal_plan.h"

namespace golden_live {

/// Whether a run seals the runs of its tool (`--seal`).
enum class SealMode {
  automatic,  ///< where the system allows it, else say so and go on
  required,   ///< where the system does not allow it, the run is refused
  off,        ///< never: tools are contained by process group only
};

/// The seal of a whole run, entered once at start (Linux, through user,
/// PID, mount and network namespaces; ordinary users may make them).
///
/// Sealed, the program goes on as the first process of a PID namespace of
/// its own: whatever a tool starts, however it detaches, is adopted by it
/// when its parent ends (so a sealed run of the tool can end it), and ends
/// with it even when it is killed with SIGKILL. The process the caller
/// started stays behind as a waiter: it passes SIGINT, SIGTERM, SIGHUP and
/// SIGQUIT on, and exits as the sealed program exits. Each run of the tool
/// then gets a `SealPlan` with the views of the file system this object
/// keeps.
class SealedRun {
 public:
  /// Not sealed, for callers that never seal (tests of the harness).
  SealedRun() = default;
  SealedRun(SealedRun&&) = default;
  SealedRun& operator=(SealedRun&&) = default;
  SealedRun(const SealedRun&) = delete;
  SealedRun& operator=(const SealedRun&) = delete;

  /// Call first thing, before any thread starts. Returns in the sealed
  /// program, or, when sealing is off or not available here, in this one,
  /// unchanged. The caller's real home and temporary folders are shadowed,
  /// and so is each folder of `also_shadowed` (the project root).
  static SealedRun enter(SealMode mode, const std::vector<std::filesystem::path>& also_shadowed);

  bool sealed() const { return sealed_; }
  /// Why the run is not sealed though it was asked to be; empty otherwise.
  const std::string& unavailable() const { return unavailable_; }
  /// The process id of the run as its caller sees it: this program's,
  /// or sealed, that of the waiter the caller started.
  int owner() const { return owner_; }
  /// What a run of the tool whose home is `home` may change.
  SealPlan plan_for(const std::filesystem::path& home) const;
  /// Call as a thread that ran the tool starts no more runs of it: what the
  /// seal kept for one more run at once is closed on this thread. (Each
  /// close waits for the kernel; many threads that end close at once.)
  void thread_ends() const;

 private:
  bool sealed_ = false;
  std::string unavailable_;
  int owner_ = 0;
  /// Sealed only; owned here alone (a shared pointer only so that this
  /// header need not know the type, which only Linux has).
  std::shared_ptr<SealedViews> views_;
};

/// Gives the calling thread a network namespace of its own, with only
/// loopback up, which the tools it starts inherit: two cases on two threads
/// may listen on the same port, and no traffic leaves the machine. Sealed
/// runs only; the error when it could not be made (the thread then keeps the
/// run's own private network).
std::string enter_private_network();

}  // namespace golden_live
