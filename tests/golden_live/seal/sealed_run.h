#pragma once

// The seal (Linux): what a run of the tool may reach, and how.
//
// A sealed tool sees the caller's files at the caller's paths, but can
// change only its sandbox home; it has a network of its own with only
// loopback up, no capability, and whatever it starts ends with its run.
// The suite enters the seal once, at start (`SealedRun`, this file): user,
// mount and PID namespaces, with the program as the first process of the
// PID namespace. Each run of the tool is then started in a clone that takes
// a view of the file system and a network lent to that run alone, mounts
// its home there and executes the tool (`SealedChild`, sealed_child.h).
//
// Where each part lives:
// - seal_plan.h: what one run may change, and sealed_child.h: the start of
//   one sealed run and the end of its leftovers. These two are all that
//   process/ sees of the seal; nothing here includes process/.
// - sealed_view.h: the views, mount namespaces where everything is read-only
//   and each shadowed folder an overlay over a private layer.
// - private_networks.h: the networks, made ahead and lent run by run.
// - sealed_clone-posix.h: the clone that shares the program's memory and
//   reports the namespace it made; mount_api-posix.h: the kernel's mount API.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "seal/seal_plan.h"

namespace golden_live {

/// Whether a run seals the runs of its tool (`--seal`).
enum class SealMode {
  automatic,  ///< where the system allows it, else say so and go on
  required,   ///< where the system does not allow it, the run is refused
  off,        ///< never: tools are contained by process group only
};

/// What a run asks of its seal.
struct SealRequest {
  SealMode mode = SealMode::automatic;
  /// Shadowed besides the caller's real home and temporary folders (the
  /// project root).
  std::vector<std::filesystem::path> also_shadowed;
  /// Writable for real in every run of the tool, by their real paths.
  std::vector<std::filesystem::path> writable;
  /// The tool keeps the host's network instead of one of its own.
  bool share_network = false;
  /// How many threads may run the tool at once.
  std::size_t threads = 1;
};

/// The seal of a whole run, entered once at start (Linux, through user,
/// PID, mount and network namespaces; ordinary users may make them).
///
/// Sealed, the program goes on as the first process of a PID namespace of
/// its own: whatever a tool starts, however it detaches, is adopted by it
/// when its parent ends (so a sealed run of the tool can end it), and ends
/// with it even when it is killed with SIGKILL. The process the caller
/// started stays behind as a waiter: it passes SIGINT, SIGTERM, SIGHUP and
/// SIGQUIT on, and exits with the sealed program's status as soon as that
/// program has written its report (`release_caller`); the kernel then takes
/// the namespaces down without keeping the caller waiting. Each run
/// of the tool then gets a `SealPlan` with the views of the file system
/// and the networks this object keeps.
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
  /// unchanged. Unless the network is shared, each run of the tool has a
  /// network of its own (see private_networks.h), made from now on for as
  /// many threads as the request says.
  static SealedRun enter(const SealRequest& request);

  bool sealed() const { return sealed_; }
  /// Why the run is not sealed though it was asked to be; empty otherwise.
  const std::string& unavailable() const { return unavailable_; }
  /// The process id of the run as its caller sees it: this program's,
  /// or sealed, that of the waiter the caller started.
  int owner() const { return owner_; }
  /// What a run of the tool whose home is `home` may change.
  SealPlan plan_for(const std::filesystem::path& home) const;
  /// Shadowed folders the seal leaves read-only instead, since a sandbox
  /// around the suite has locked a mount in each: a write there fails in the
  /// tool rather than being named.
  std::vector<std::filesystem::path> not_shadowed() const;
  /// The run's report is complete: the process the caller started exits
  /// with `code` now (what the streams hold goes out first), while the
  /// sealed program goes on to end, and the kernel to take its namespaces
  /// down, without keeping the caller waiting. Later calls do nothing; a
  /// program that ends without one leaves that process to exit as it does.
  void release_caller(int code);
  /// Call before the threads that run the tool start: `count` of them do,
  /// which may be fewer than `enter` was told.
  void threads_will_run(std::size_t count) const;

 private:
  bool sealed_ = false;
  std::string unavailable_;
  int owner_ = 0;
  /// What a sealed run holds (Linux): its views of the file system, its
  /// networks, and the pipe to the caller's process.
  struct Holdings;
  /// Sealed only; owned here alone (a shared pointer only so that this
  /// header need not know the type).
  std::shared_ptr<Holdings> holdings_;
};

}  // namespace golden_live
