#pragma once

// POSIX only: the file system as sealed runs of the tool see it (Linux).
#include <sys/stat.h>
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
#include "seal/mount_api-posix.h"
#include "system/unique_fd.h"

namespace golden_live {

/// The folders a view treats apart from the rest, which is read-only.
struct ViewFolders {
  /// Overlays over private layers: in order, none inside another on the
  /// same file system (see `SealPlan`).
  std::vector<std::filesystem::path> shadowed;
  /// Writable for real, over whatever else the view has there.
  std::vector<std::filesystem::path> writable;
  /// Every folder that is to be shadowed, those `shadowed` covers with
  /// theirs included: where a covering one cannot be shadowed, the ones it
  /// covers are shadowed each by itself (see `SealedViews::prove`).
  std::vector<std::filesystem::path> candidates;
};

/// A mount namespace that sealed runs of the tool enter, one run at a time:
/// every mount is read-only, and each shadowed folder (see `SealPlan`) is an
/// overlay whose upper layer lies in a private, size-bounded file system
/// that nothing but this object reaches. A run enters it and mounts its
/// sandbox home there, writable, until the run is over (see
/// `SealedViews::give_back_without`); what it writes into a shadowed folder
/// lands in the view's upper layers, and what it leaves running is told by
/// the view's namespace. Made once and lent to run after run, since its
/// overlays cost more to make than the rest of a sealed start.
class SealedView {
 public:
  struct Made;
  /// Makes a view of `folders`. With `probe_home`, the child that makes it
  /// also takes the steps of a run's start that enter a view (see
  /// `enter_view_with_home`) in a copy of it, with that folder as the
  /// home, so that a failing step is known at once.
  static common::Expected<Made> make(const ViewFolders& folders, const char* probe_home);

  int ns() const { return ns_.get(); }
  /// The namespace's identity (`st_dev`, `st_ino`), which no other takes
  /// while this object holds it.
  const struct stat& identity() const { return identity_; }

  /// Whether anything was written through this view since it was made: one
  /// system call, where `written_outside` walks the upper layers.
  bool written_through() const;

  /// What was written (made, changed, removed) into the shadowed folders
  /// through this view, as the caller's paths, in order: at most
  /// `kMostWritesNamed` of them, and how many more there were.
  std::pair<std::vector<std::filesystem::path>, std::size_t> written_outside() const;

  /// Unmounts what a run mounted in this view (its /proc, and its home at
  /// `home`): false when that failed. A thread with a file system context
  /// of its own (`unshare(CLONE_FS)`, `own_context`) enters the view
  /// itself; any other does it in a child that enters it.
  bool unmount(const std::filesystem::path& home, bool own_context) const;

  static constexpr std::size_t kMostWritesNamed = 50;

 private:
  SealedView(UniqueFd ns, const struct stat& identity, UniqueFd layers,
             std::vector<std::filesystem::path> shadowed, unsigned long long files_in_layers)
      : ns_(std::move(ns)),
        identity_(identity),
        layers_(std::move(layers)),
        shadowed_(std::move(shadowed)),
        files_in_layers_(files_in_layers) {}

  UniqueFd ns_;
  struct stat identity_;
  UniqueFd layers_;  ///< the private file system that holds the upper layers
  std::vector<std::filesystem::path> shadowed_;
  /// How many files the layers held once the overlays were made: whatever
  /// a run writes (a file, a folder, the mark of a removal) adds one.
  unsigned long long files_in_layers_;
};

struct SealedView::Made {
  std::unique_ptr<SealedView> view;
  pid_t child;  ///< the child that made it, not yet reaped
  /// The folders the view leaves read-only instead of shadowing them: each
  /// holds a mount that a sandbox around the suite has locked, which no
  /// overlay may take as its lower layer.
  std::vector<std::filesystem::path> not_shadowed;
};

#ifdef GOLDEN_LIVE_CAN_SEAL
/// The child's side of a run's start: enters the view `view` and mounts
/// there, at `home`, `home_tree`: the home taken with `open_tree` while the
/// real file system was still in sight. A step that fails is reported on
/// `report`, and ends the child.
CHILD_SIDE void enter_view_with_home(int view, int home_tree, const char* home, int report);
#endif

/// The views of one sealed run of the suite, each lent to one run of the
/// tool at a time: as many as the runs that overlap, made as they are first
/// needed. On a thread of this object's, a view that a run gives back has
/// that run's home unmounted before it is lent again, and what no run needs
/// any more (a view written through) is closed: an unmount and a mount
/// namespace's end wait for the kernel (a grace period of its read-copy
/// updates), which would otherwise lengthen every case.
class SealedViews {
 public:
  explicit SealedViews(ViewFolders folders) : folders_(std::move(folders)) {}
  SealedViews(const SealedViews&) = delete;
  SealedViews& operator=(const SealedViews&) = delete;
  /// Closes what is left to close before it returns.
  ~SealedViews();

  /// Makes the first view, and tries in a copy of it every step of a run's
  /// start with `home` as the home: the first that fails on this system, or
  /// none. The view, which the copy left as it was, is kept for the first
  /// run.
  std::optional<std::string> prove(const std::filesystem::path& home);
  /// The folders the views leave read-only instead of shadowing them (see
  /// `SealedView::Made`), as the first view found them.
  const std::vector<std::filesystem::path>& not_shadowed() const { return not_shadowed_; }
  /// A view that no run uses; while one is on its way back, that one; if
  /// none is left, one made now.
  common::Expected<std::unique_ptr<SealedView>> take();
  /// Before any run: how many run at once. With one or two, a view given
  /// back is unmounted on this object's thread while the next case is
  /// prepared; with more, each run unmounts its own, in a child, since runs
  /// that end together would each wait for the others' unmounts (measured:
  /// at two the one thread keeps up, and is 5 % faster).
  void runs_at_once(std::size_t count) { runs_unmount_ = count > 2; }
  /// Takes back a view that nothing was written through and where a run
  /// mounted its home at `home`: once the home is unmounted there (see
  /// `runs_at_once`), it is lent again (closed, if the unmount fails), so
  /// that no later run reaches that home, kept or not.
  void give_back_without(std::unique_ptr<SealedView> view, std::filesystem::path home);
  /// Closes `view` soon, on this object's thread.
  void close_later(std::unique_ptr<SealedView> view);

 private:
  struct Returning {
    std::unique_ptr<SealedView> view;
    std::filesystem::path home;  ///< mounted in the view, to be unmounted
  };
  struct Closing {
    std::vector<Returning> returning;
    std::vector<std::unique_ptr<SealedView>> views;
    std::vector<pid_t> children;  ///< that made views, to be reaped
    bool empty() const { return returning.empty() && views.empty() && children.empty(); }
  };
  /// Makes a view (see `SealedView::make`); its child is reaped on this
  /// object's thread.
  common::Expected<std::unique_ptr<SealedView>> make_one(
      const char* probe_home, std::vector<std::filesystem::path>* not_shadowed = nullptr);
  /// Takes back a view that no run's home is mounted in.
  void give_back(std::unique_ptr<SealedView> view);
  /// Starts the closing thread if need be, and wakes it; with mutex_ held.
  /// False when it could not start: what is to close then waits for the end.
  bool wake_closer();
  void close_until_stopped(const std::stop_token& stop);

  ViewFolders folders_;                              ///< settled by `prove`, before any run
  std::vector<std::filesystem::path> not_shadowed_;  ///< set once, before any run
  bool runs_unmount_ = false;                        ///< set once, before any run
  std::mutex mutex_;
  std::vector<std::unique_ptr<SealedView>> free_;  ///< guarded by mutex_
  std::size_t returning_ = 0;                      ///< guarded by mutex_: views on their way back
  Closing closing_;                                ///< guarded by mutex_
  std::condition_variable view_back_;              ///< a view is free, or none is on its way back
  std::condition_variable_any more_to_close_;
  std::jthread closer_;  ///< started with the first thing to close; last, so it ends first
};

/// A view lent to one run of the tool. When the lease ends, the view goes
/// back to its owner if the run was seen to write nothing through it;
/// otherwise it is dropped, so that no run sees what another one wrote.
class ViewLease {
 public:
  /// `home`: where the run mounts its home in the view.
  ViewLease(SealedViews& owner, std::unique_ptr<SealedView> view, std::filesystem::path home)
      : owner_(&owner), view_(std::move(view)), home_(std::move(home)) {}
  ViewLease(ViewLease&&) = default;
  ViewLease& operator=(ViewLease&&) = delete;
  ViewLease(const ViewLease&) = delete;
  ViewLease& operator=(const ViewLease&) = delete;
  ~ViewLease() {
    if (view_ == nullptr) return;
    if (nothing_written_) {
      owner_->give_back_without(std::move(view_), std::move(home_));
    } else {
      owner_->close_later(std::move(view_));
    }
  }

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
  std::filesystem::path home_;
  bool nothing_written_ = false;
};

}  // namespace golden_live
