#pragma once

#include <filesystem>

#include "sandbox/abandoned_sandboxes.h"

namespace golden_live {

/// The entry of one run in the registry of the folder its sandboxes are
/// made in: from before its first sandbox until its end, when it is
/// removed. A run killed before then (SIGKILL, a lost machine) leaves it
/// behind, and that is how a later run learns that there are sandboxes to
/// remove. So the folder of sandboxes, often the system's temporary folder
/// with thousands of unrelated entries, is read only when some run was
/// killed, or the registry is new there (for what runs of earlier
/// versions left); on every other start only the registry's few entries
/// are read. Empty where no registry could be trusted (then every start
/// reads the whole folder, as it must).
class RunRegistration {
 public:
  RunRegistration() = default;
  explicit RunRegistration(std::filesystem::path entry) : entry_(std::move(entry)) {}
  RunRegistration(RunRegistration&& other) noexcept : entry_(std::move(other.entry_)) {
    other.entry_.clear();
  }
  RunRegistration& operator=(RunRegistration&& other) noexcept;
  RunRegistration(const RunRegistration&) = delete;
  RunRegistration& operator=(const RunRegistration&) = delete;
  ~RunRegistration() { end(); }

  /// The run is over and left nothing to sweep: the entry goes.
  void end() noexcept;
  /// The run is over but a home of it could not be removed: the entry
  /// stays, so that the next run tries again.
  void keep() noexcept { entry_.clear(); }

 private:
  std::filesystem::path entry_;
};

/// What the start of a run found and left in the folder of its sandboxes.
struct SweptStart {
  /// What the sweep of killed runs' sandboxes did, if there was one.
  AbandonedSweep sweep;
  RunRegistration registration;
};

/// Removes from `parent` what killed runs left when the registry says some
/// run was killed (or is new), and registers the run of `owner`. The
/// entries of killed runs go once their sandboxes are gone: while one
/// cannot be removed, every run tries again, and says so
/// (`SealedRun::owner`; the process id that names its sandboxes).
SweptStart sweep_and_register(const std::filesystem::path& parent, int owner);

}  // namespace golden_live
