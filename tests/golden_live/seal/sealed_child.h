#pragma once

// POSIX only: the start of a sealed run of the tool, for process-posix.cc.
#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "common/expected.h"
#include "seal/private_networks.h"
#include "seal/seal_plan.h"
#include "seal/sealed_view.h"
#include "system/unique_fd.h"

namespace golden_live {

/// What the child of a sealed start executes, prepared by the caller: after
/// the clone only system calls run, as a child of a program with threads
/// must.
struct SealedStart {
  const char* program;
  char* const* argv;
  char* const* envp;
  int stdio[3];                   ///< become the child's 0, 1 and 2
  const char* working_directory;  ///< null: the plan's writable home
};

/// A child started sealed by `SealPlan`, until it is reaped by the caller.
class SealedChild {
 public:
  /// Starts the program in a view of the plan's (see `SealedView`), lent
  /// to this run alone, with the plan's home mounted writable, in a network of
  /// the plan's that it has to itself: the child, or the failed step with
  /// its error ("setns: Invalid argument").
  static common::Expected<SealedChild> start(const SealPlan& plan, const SealedStart& start);

  pid_t pid() const { return pid_; }

  /// What the tool wrote (made, changed, removed) in the shadowed folders;
  /// see `SealedView::written_outside`. Call once, after the child and all
  /// it started have ended: a view written through is not lent again.
  std::pair<std::vector<std::filesystem::path>, std::size_t> written_outside() {
    return lease_.written_outside();
  }

  /// Kills what the tool left running in its mount namespace, however it
  /// detached (a session of its own, a daemon, a chain of them), and reaps
  /// it: call once the child has exited, when what it started has become
  /// this program's (see `SealedRun`). Returns how many were killed.
  unsigned end_leftovers() const;

  SealedChild(SealedChild&&) = default;
  SealedChild& operator=(SealedChild&&) = delete;
  SealedChild(const SealedChild&) = delete;
  SealedChild& operator=(const SealedChild&) = delete;
  ~SealedChild() = default;

 private:
  SealedChild(pid_t pid, ViewLease lease, PrivateNetworks::Lease network)
      : pid_(pid), lease_(std::move(lease)), network_(std::move(network)) {}

  pid_t pid_;
  /// The view the tool runs in, lent to this run alone: what is in its
  /// namespace is the tool's. Given back, its home unmounted, when this
  /// object goes.
  ViewLease lease_;
  /// Given back when this object goes: by then nothing the tool started is
  /// left in it (see `end_leftovers`).
  PrivateNetworks::Lease network_;
};

}  // namespace golden_live
