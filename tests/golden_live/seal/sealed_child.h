#pragma once

// POSIX only: the start of a sealed run of the tool, for process-posix.cc.
#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <optional>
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

/// How a sealed run of the tool ended, as the first process of its PID
/// namespace tells it.
struct SealedEnding {
  int status;          ///< the tool's wait status
  unsigned leftovers;  ///< processes it left running, all killed
};

/// A child started sealed by `SealPlan`, until it is reaped by the caller:
/// the first process of the run's own PID namespace (see run_init.cc),
/// which has started the tool. It ends once the tool has ended and all it
/// left running, in whatever namespaces it made, is gone; signals sent to
/// its process group reach the tool, and SIGKILL ends the whole namespace.
class SealedChild {
 public:
  /// Starts the program in a view of the plan's (see `SealedView`), lent
  /// to this run alone, with the plan's home mounted writable, in a network of
  /// the plan's that it has to itself: the child, or the failed step with
  /// its error ("setns: Invalid argument", "execve: No such file or
  /// directory").
  static common::Expected<SealedChild> start(const SealPlan& plan, const SealedStart& start);

  /// Takes every step of a sealed start with `home` as the home, and a
  /// program that ends at once: the first step that fails here, or none.
  static std::optional<std::string> prove(const SealPlan& plan);

  pid_t pid() const { return pid_; }

  /// How the tool ended, once the child has been reaped with `child_status`:
  /// as the child reported it, or, where it ended without a word (killed,
  /// with everything in its namespace, at a time limit or a stop), as
  /// `child_status` says, with no leftovers counted.
  SealedEnding ending(int child_status) const;

  /// What the tool wrote (made, changed, removed) in the shadowed folders;
  /// see `SealedView::written_outside`. Call once, after the child has
  /// been reaped: a view written through is not lent again.
  std::pair<std::vector<std::filesystem::path>, std::size_t> written_outside() {
    return lease_.written_outside();
  }

  SealedChild(SealedChild&&) = default;
  SealedChild& operator=(SealedChild&&) = delete;
  SealedChild(const SealedChild&) = delete;
  SealedChild& operator=(const SealedChild&) = delete;
  ~SealedChild() = default;

 private:
  SealedChild(pid_t pid, UniqueFd report, ViewLease lease,
              std::optional<PrivateNetworks::Lease> network)
      : pid_(pid),
        report_(std::move(report)),
        lease_(std::move(lease)),
        network_(std::move(network)) {}

  pid_t pid_;
  /// What the child reports at the end (see run_init.cc).
  UniqueFd report_;
  /// The view the tool runs in, lent to this run alone. Given back, its
  /// home and /proc unmounted, when this object goes.
  ViewLease lease_;
  /// Given back when this object goes: by then nothing the tool started is
  /// left in it. None: the tool kept the host's network.
  std::optional<PrivateNetworks::Lease> network_;
};

}  // namespace golden_live
