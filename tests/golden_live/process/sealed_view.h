#pragma once

// POSIX only: the file system as sealed runs of the tool see it (Linux).
#include <sys/types.h>

#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/expected.h"
#include "process/mount_api-posix.h"
#include "system/unique_fd.h"

namespace golden_live {

/// A mount namespace that sealed runs of the tool enter, one run at a time:
/// every mount is read-only, and each shadowed folder (see `SealPlan`) is an
/// overlay whose upper layer lies in a private, size-bounded file system
/// that nothing but this object reaches. A run enters a copy of it, where
/// its sandbox home is then mounted writable; what it writes into a shadowed
/// folder lands in the view's upper layers. Made once and lent to run after
/// run, since its overlays cost more to make than the rest of a sealed start.
class SealedView {
 public:
  struct Made;
  /// Makes a view of `shadowed`, folders in order, none inside another on
  /// the same file system. With `probe_home`, the child that makes it also
  /// takes every step of a run's start in it (see `enter_copy_with_home`),
  /// with that folder as the home, so that a failing step is known at once.
  static common::Expected<Made> make(const std::vector<std::filesystem::path>& shadowed,
                                     const char* probe_home);

  int ns() const { return ns_.get(); }

  /// Whether anything was written through this view since it was made: one
  /// system call, where `written_outside` walks the upper layers.
  bool written_through() const;

  /// What was written (made, changed, removed) into the shadowed folders
  /// through this view, as the caller's paths, in order: at most
  /// `kMostWritesNamed` of them, and how many more there were.
  std::pair<std::vector<std::filesystem::path>, std::size_t> written_outside() const;

  static constexpr std::size_t kMostWritesNamed = 50;

 private:
  SealedView(UniqueFd ns, UniqueFd layers, std::vector<std::filesystem::path> shadowed,
             unsigned long long files_in_layers)
      : ns_(std::move(ns)),
        layers_(std::move(layers)),
        shadowed_(std::move(shadowed)),
        files_in_layers_(files_in_layers) {}

  UniqueFd ns_;
  UniqueFd layers_;  ///< the private file system that holds the upper layers
  std::vector<std::filesystem::path> shadowed_;
  /// How many files the layers held once the overlays were made: whatever
  /// a run writes (a file, a folder, the mark of a removal) adds one.
  unsigned long long files_in_layers_;
};

struct SealedView::Made {
  std::unique_ptr<SealedView> view;
  pid_t child;  ///< the child that made it, not yet reaped
};

#ifdef GOLDEN_LIVE_CAN_SEAL
/// The child's side of a run's start: enters a copy of the view `view` (its
/// own, so that what it mounts there stays there, and what the run leaves
/// running can be told by its namespace) and mounts there, at `home`,
/// `home_tree`: the home taken with `open_tree` while the real file system
/// was still in sight. A step that fails is reported on `report`, and ends
/// the child.
CHILD_SIDE void enter_copy_with_home(int view, int home_tree, const char* home, int report);
#endif

/// The views of one sealed run of the suite, each lent to one run of the
/// tool at a time: as many as the runs that overlap, made as they are first
/// needed. What a run no longer needs (the copy of a view it ran in, a view
/// it wrote through) is closed on a thread of this object's: a mount
/// namespace's end waits for the kernel (a grace period of its read-copy
/// updates), which would otherwise lengthen every case.
class SealedViews {
 public:
  explicit SealedViews(std::vector<std::filesystem::path> shadowed)
      : shadowed_(std::move(shadowed)) {}
  SealedViews(const SealedViews&) = delete;
  SealedViews& operator=(const SealedViews&) = delete;
  /// Closes what is left to close before it returns.
  ~SealedViews();

  /// Makes the first view, and in it every step of a run's start with
  /// `home` as the home: the first that fails on this system, or none. The
  /// view is kept for the first run.
  std::optional<std::string> prove(const std::filesystem::path& home);
  /// A view that no run uses; if none is left, one made now.
  common::Expected<std::unique_ptr<SealedView>> take();
  /// Takes back a view that nothing was written through, for the next run.
  void give_back(std::unique_ptr<SealedView> view);
  /// Closes `view`, or `ns`, soon, on this object's thread.
  void close_later(std::unique_ptr<SealedView> view);
  void close_later(UniqueFd ns);

 private:
  struct Closing {
    std::vector<std::unique_ptr<SealedView>> views;
    std::vector<UniqueFd> namespaces;
    std::vector<pid_t> children;  ///< that made views, to be reaped
    bool empty() const { return views.empty() && namespaces.empty() && children.empty(); }
  };
  /// Makes a view (see `SealedView::make`); its child is reaped on this
  /// object's thread.
  common::Expected<std::unique_ptr<SealedView>> make_one(const char* probe_home);
  /// Starts the closing thread if need be, and wakes it; with mutex_ held.
  void wake_closer();
  void close_until_stopped(const std::stop_token& stop);

  const std::vector<std::filesystem::path> shadowed_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<SealedView>> free_;  ///< guarded by mutex_
  Closing closing_;                                ///< guarded by mutex_
  std::condition_variable_any more_to_close_;
  std::jthread closer_;  ///< started with the first thing to close; last, so it ends first
};

/// A view lent to one run of the tool. When the lease ends, the view goes
/// back to its owner if the run was seen to write nothing through it;
/// otherwise it is dropped, so that no run sees what another one wrote.
class ViewLease {
 public:
  ViewLease(SealedViews& owner, std::unique_ptr<SealedView> view)
      : owner_(&owner), view_(std::move(view)) {}
  ViewLease(ViewLease&&) = default;
  ViewLease& operator=(ViewLease&&) = delete;
  ViewLease(const ViewLease&) = delete;
  ViewLease& operator=(const ViewLease&) = delete;
  ~ViewLease() {
    if (view_ == nullptr) return;
    if (nothing_written_) {
      owner_->give_back(std::move(view_));
    } else {
      owner_->close_later(std::move(view_));
    }
  }

  SealedViews& owner() const { return *owner_; }
  const SealedView& view() const { return *view_; }
  /// What the run wrote through the view (see `SealedView`); nothing: the
  /// view may go back.
  std::pair<std::vector<std::filesystem::path>, std::size_t> written_outside() {
    if (!view_->written_through()) {
      nothing_written_ = true;
      return {};
    }
    auto written = view_->written_outside();
    nothing_written_ = written.first.empty() && written.second == 0;
    return written;
  }

 private:
  SealedViews* owner_;
  std::unique_ptr<SealedView> view_;
  bool nothing_written_ = false;
};

}  // namespace golden_live
