#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace golden_live {

/// The start of the names of the sandboxes a run makes: it records the
/// run's owner, the process id its caller sees (`SealedRun::owner`).
std::string sandbox_prefix(int owner);

/// What a sweep of abandoned sandboxes did.
struct AbandonedSweep {
  std::size_t removed = 0;
  /// The first that could not be removed, with why ("<path>: <why>");
  /// empty when none; and how many more could not.
  std::string first_left;
  std::size_t more_left = 0;
};

/// Removes from `parent` the sandboxes of runs whose owner no longer runs:
/// what a run killed before its clean-up (SIGKILL, a lost machine) left.
/// Only directories of this user whose names `sandbox_prefix` made are
/// touched, each by `remove_tree`; one kept by `--keep-failed` (its
/// evidence folder lies beside it) stays, and so does that folder.
AbandonedSweep remove_abandoned_sandboxes(const std::filesystem::path& parent);

}  // namespace golden_live
