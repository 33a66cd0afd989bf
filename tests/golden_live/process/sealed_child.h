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
#include "process/seal_plan.h"
#include "system/unique_fd.h"

namespace golden_live {

/// What the child of a sealed start executes, prepared by the caller: after
/// the fork only system calls run, as a child of a program with threads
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
  /// Forks, seals the child and executes the program in it: the child, or
  /// the failed step with its error ("mount_setattr: Invalid argument").
  static common::Expected<SealedChild> start(const SealPlan& plan, const SealedStart& start);
  /// Every step of a sealed start without executing anything: the first
  /// that fails on this system, or none.
  static std::optional<std::string> probe(const SealPlan& plan);

  pid_t pid() const { return pid_; }

  /// What the tool wrote (made, changed, removed) in the shadowed folders,
  /// as the caller's paths, in order: at most `kMostWritesNamed` of them,
  /// and how many more there were.
  std::pair<std::vector<std::filesystem::path>, std::size_t> written_outside() const;

  /// Kills what the tool left running in its mount namespace, however it
  /// detached (a session of its own, a daemon, a chain of them), and reaps
  /// it: call once the child has exited, when what it started has become
  /// this program's (see `SealedRun`). Returns how many were killed.
  unsigned end_leftovers() const;

  static constexpr std::size_t kMostWritesNamed = 50;

 private:
  SealedChild(pid_t pid, UniqueFd layers, UniqueFd ns, const struct stat& ns_identity,
              const SealPlan& plan)
      : pid_(pid),
        layers_(std::move(layers)),
        ns_(std::move(ns)),
        ns_identity_(ns_identity),
        plan_(&plan) {}

  pid_t pid_;
  UniqueFd layers_;  ///< the private file system that holds what was written aside
  /// The child's mount namespace, held so that its number stays its own
  /// (a namespace that ends gives its number to the next one made).
  UniqueFd ns_;
  struct stat ns_identity_;
  const SealPlan* plan_;
};

}  // namespace golden_live
