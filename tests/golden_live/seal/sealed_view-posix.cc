// A view of the file system for sealed runs (Linux): made by a child, with
// the kernel's mount API, in a mount namespace that outlives it.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/types.h>
#include <unistd.h>

#include "seal/sealed_view.h"
#if defined(__linux__)
#include <sched.h>
#include <sys/mount.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <utility>

#include "seal/effective_capabilities-posix.h"
#include "seal/mount_api-posix.h"
#include "seal/sealed_clone-posix.h"
#include "seal/shadowed_folders-posix.h"
#include "seal/view_devices-posix.h"
#include "system/all_signals_blocked-posix.h"
#include "system/system_error.h"

namespace golden_live {

namespace fs = std::filesystem;

common::Expected<std::unique_ptr<SealedView>> SealedViews::make_one(
    const char* probe_home, std::vector<fs::path>* not_shadowed) {
  common::Expected<SealedView::Made> made = SealedView::make(folders_, probe_home);
  if (!made) return common::Failure{made.error()};
  if (not_shadowed != nullptr) *not_shadowed = std::move(made->not_shadowed);
  {
    // Its end may wait for the kernel (a probe's copy goes with it).
    const std::lock_guard lock(mutex_);
    closing_.children.push_back(made->child);
    wake_closer();
  }
  return std::move(made->view);
}

std::optional<std::string> SealedViews::prove(const fs::path& home) {
  common::Expected<std::unique_ptr<SealedView>> view = make_one(home.c_str(), &not_shadowed_);
  if (!view) return view.error();
  // A folder that cannot be shadowed leaves those it covered to be shadowed
  // each by itself, as often as that uncovers more.
  for (std::vector<fs::path> left_out = not_shadowed_; !not_shadowed_.empty();) {
    std::vector<fs::path> shadowed = uncovered(folders_.candidates, left_out);
    if (shadowed == folders_.shadowed) break;
    close_later(std::move(*view));
    folders_.shadowed = std::move(shadowed);
    view = make_one(home.c_str(), &not_shadowed_);
    if (!view) return view.error();
    left_out.insert(left_out.end(), not_shadowed_.begin(), not_shadowed_.end());
    not_shadowed_ = left_out;
  }
  give_back(std::move(*view));
  return std::nullopt;
}

common::Expected<std::unique_ptr<SealedView>> SealedViews::take() {
  {
    // One on its way back costs an unmount, a new one a few milliseconds.
    std::unique_lock lock(mutex_);
    view_back_.wait(lock, [&] { return !free_.empty() || returning_ == 0; });
    if (!free_.empty()) {
      std::unique_ptr<SealedView> view = std::move(free_.back());
      free_.pop_back();
      return view;
    }
  }
  return make_one(nullptr);
}

void SealedViews::give_back(std::unique_ptr<SealedView> view) {
  const std::lock_guard lock(mutex_);
  free_.push_back(std::move(view));
  view_back_.notify_one();
}

void SealedViews::give_back_without(std::unique_ptr<SealedView> view, fs::path home) {
  if (runs_unmount_) {
    // Runs that end at once would queue on the closing thread, each behind
    // the others' waits for the kernel's grace periods.
    if (view->unmount(home, false)) {
      give_back(std::move(view));
    } else {
      close_later(std::move(view));
    }
    return;
  }
  const std::lock_guard lock(mutex_);
  closing_.returning.push_back(Returning{std::move(view), std::move(home)});
  if (wake_closer()) {
    ++returning_;
  } else {
    // No thread to unmount on: the view is closed at the end, never lent.
    closing_.views.push_back(std::move(closing_.returning.back().view));
    closing_.returning.pop_back();
  }
}

void SealedViews::close_later(std::unique_ptr<SealedView> view) {
  const std::lock_guard lock(mutex_);
  closing_.views.push_back(std::move(view));
  wake_closer();
}

bool SealedViews::wake_closer() {
  if (!closer_.joinable()) {
    // It may start before the run's interrupt watch. Where no thread may
    // start (a process limit), what is to close waits for the end.
    const AllSignalsBlocked blocked;
    try {
      closer_ = std::jthread([this](const std::stop_token& stop) { close_until_stopped(stop); });
    } catch (const std::system_error&) {
      return false;
    }
  }
  more_to_close_.notify_one();
  return true;
}

void SealedViews::close_until_stopped(const std::stop_token& stop) {
  // This thread's root and working folder apart from the program's, so
  // that it may enter each view to unmount there without a child for each.
  const bool own_context = ::unshare(CLONE_FS) == 0;
  for (bool last = false; !last;) {
    Closing batch;
    {
      std::unique_lock lock(mutex_);
      more_to_close_.wait(lock, stop, [&] { return !closing_.empty(); });
      last = stop.stop_requested();
      std::swap(batch, closing_);
    }
    // Outside the lock; the views on their way back first, since a run may
    // wait for one. What is not lent again closes with the batch.
    for (Returning& back : batch.returning) {
      const bool unmounted = !last && back.view->unmount(back.home, own_context);
      const std::lock_guard lock(mutex_);
      --returning_;
      if (unmounted) free_.push_back(std::move(back.view));
      view_back_.notify_all();
    }
    for (const pid_t child : batch.children) reap(child);
  }
}

SealedViews::~SealedViews() {
  if (closer_.joinable()) {
    closer_.request_stop();
    closer_.join();
  }
  for (const pid_t child : closing_.children) reap(child);
}

namespace {

// Files in use on the file system of `fd`; none counted: 0.
unsigned long long files_in_use(int fd) {
  struct statfs status {};
  if (::fstatfs(fd, &status) != 0 || status.f_files == 0) return 0;
  return static_cast<unsigned long long>(status.f_files - status.f_ffree);
}

}  // namespace

bool SealedView::written_through() const {
  const unsigned long long now = files_in_use(layers_.get());
  // Not counted: look.
  return now == 0 || now != files_in_layers_;
}

std::pair<std::vector<fs::path>, std::size_t> SealedView::written_outside() const {
  std::vector<fs::path> named;
  std::size_t count = 0;
  // Depth first, in name order; a folder is named only when it holds
  // nothing (made empty, or all of it removed), else what is in it is.
  // A folder deeper than this is named as a whole: a chain of folders a
  // tool left would otherwise cost a frame and a longer path a level.
  constexpr int kDeepestWalked = 64;
  struct Walker {
    std::vector<fs::path>& named;
    std::size_t& count;
    void walk(int directory, const fs::path& shown, int depth) const {
      const std::unique_ptr<DIR, int (*)(DIR*)> listing(::fdopendir(directory), ::closedir);
      if (!listing) {
        ::close(directory);
        return;
      }
      std::vector<std::string> names;
      while (const dirent* entry = ::readdir(listing.get())) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
      }
      std::sort(names.begin(), names.end());
      for (const std::string& name : names) {
        struct stat status {};
        if (::fstatat(::dirfd(listing.get()), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
          continue;
        }
        const fs::path path = shown / name;
        if (S_ISDIR(status.st_mode) && depth < kDeepestWalked) {
          const int inner =
              ::openat(::dirfd(listing.get()), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
          const std::size_t before = count;
          if (inner >= 0) walk(inner, path, depth + 1);
          if (count != before) continue;
        }
        if (count++ < kMostWritesNamed) named.push_back(path);
      }
    }
  };
  const Walker walker{named, count};
  for (std::size_t i = 0; i < shadowed_.size(); ++i) {
    const int upper = ::openat(layers_.get(), (std::to_string(i) + "/upper").c_str(),
                               O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (upper >= 0) walker.walk(upper, shadowed_[i], 0);
  }
  const std::size_t more = count - named.size();
  return {std::move(named), more};
}

#ifdef GOLDEN_LIVE_CAN_SEAL

CHILD_SIDE void enter_view_with_home(int view, int home_tree, const char* home, int report) {
  // The home as the suite sees it holds no device a tool could open.
  if (mount_api::set_mount_attributes(home_tree, MOUNT_ATTR_NODEV | MOUNT_ATTR_NOSUID) != 0) {
    report_failure(report, "mount_setattr of the sandbox home");
  }
  if (::setns(view, CLONE_NEWNS) != 0) report_failure(report, "setns into the view");
  if (mount_api::move_mount_to(home_tree, home) != 0) {
    report_failure(report, "move_mount of the sandbox home");
  }
}

namespace {

using namespace mount_api;

struct UnmountPlan {
  int view;
  const char* home;
};

[[noreturn]] CHILD_SIDE void unmount_in_view(const void* argument, int report) {
  const auto& plan = *static_cast<const UnmountPlan*>(argument);
  if (::setns(plan.view, CLONE_NEWNS) != 0) report_failure(report, "setns into the view");
  // The run's own /proc first: it lies over the view's, which stays.
  if (::umount2("/proc", MNT_DETACH) != 0) report_failure(report, "umount2 of the run's /proc");
  if (::umount2(plan.home, MNT_DETACH) != 0) report_failure(report, "umount2 of the sandbox home");
  ::_exit(0);
}

// An overlay over one shadowed folder, as the child mounts it: every path
// is made before the clone but the lower one's, which names a descriptor
// the child opens before any overlay hides the folder.
struct Layer {
  const char* folder;
  std::string upper;
  std::string work;
  char lower[32];  // "/proc/self/fd/<n>"
  int overlay;     // the overlay, made and not yet attached; -1: none can be
};

// A folder the tool writes for real: taken from the real file system before
// anything is hidden or made read-only, attached over the view at the end.
struct WritableFolder {
  const char* path;
  int tree;  // the child's clone of it
};

struct ViewPlan {
  int layers_fd;
  const char* probe_home;             // null: no probe
  bool empty_run;                     // /run is emptied: no folder of the plan's lies in it
  mutable std::vector<Layer> layers;  // the child writes the lower names
  mutable int failed_layer = -1;      // the child names the layer a step failed on
  mutable std::vector<WritableFolder> writable;
};

// "/proc/self/fd/<fd>" into `text`, without allocating.
CHILD_SIDE void name_descriptor(int fd, char (&text)[32]) {
  constexpr char kPrefix[] = "/proc/self/fd/";
  std::memcpy(text, kPrefix, sizeof kPrefix - 1);
  char digits[12];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + fd % 10);
    fd /= 10;
  } while (fd > 0);
  char* at = text + sizeof kPrefix - 1;
  while (count > 0) *at++ = digits[--count];
  *at = '\0';
}

// The child's side: a mount namespace of its own, everything in it
// read-only, then an overlay over each shadowed folder; reported to the
// parent, which holds it from then on.
[[noreturn]] CHILD_SIDE void make_view(const void* argument, int report) {
  const auto& plan = *static_cast<const ViewPlan*>(argument);
  // A probe takes its home as a run does, before the view hides it.
  const int probe_tree = plan.probe_home != nullptr ? open_tree_clone(plan.probe_home) : -1;
  // The probe's home is the temporary folder itself: named as that.
  if (plan.probe_home != nullptr && probe_tree < 0) {
    report_failure(report, "open_tree of the temporary folder, which the probe takes as a home");
  }
  if (::unshare(CLONE_NEWNS) != 0) report_failure(report, "unshare(CLONE_NEWNS)");
  for (Layer& layer : plan.layers) {
    const int folder = ::open(layer.folder, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) report_failure(report, "open of a shadowed folder");
    name_descriptor(folder, layer.lower);
  }
  int devices[kViewDeviceCount];
  if (const char* failed = take_view_devices(devices)) report_failure(report, failed);
  for (WritableFolder& folder : plan.writable) {
    folder.tree = open_tree_clone(folder.path);
    if (folder.tree < 0) report_failure(report, "open_tree of a writable folder");
  }
  if (make_everything_read_only() != 0) {
    report_failure(report, "mount_setattr (everything read-only)");
  }
  // The kernel takes an overlay's upper layer only from a mount of the
  // namespace that makes it: the private layers are attached for as long as
  // the overlays are being made (each keeps a private copy of its layer),
  // and detached before anything else is, so that no path of the view
  // reaches them.
  if (!plan.layers.empty() && move_mount_to(plan.layers_fd, plan.layers.back().folder) != 0) {
    report_failure(report, "move_mount of the private layers");
  }
  for (std::size_t i = 0; i < plan.layers.size(); ++i) {
    Layer& layer = plan.layers[i];
    plan.failed_layer = static_cast<int>(i);
    const int overlay = fs_open("overlay");
    if (overlay < 0) report_failure(report, "fsopen(overlay)");
    if (fs_config(overlay, FSCONFIG_SET_STRING, "lowerdir", layer.lower) != 0 ||
        fs_config(overlay, FSCONFIG_SET_STRING, "upperdir", layer.upper.c_str()) != 0 ||
        fs_config(overlay, FSCONFIG_SET_STRING, "workdir", layer.work.c_str()) != 0 ||
        fs_config(overlay, FSCONFIG_SET_FLAG, "userxattr", nullptr) != 0) {
      report_failure(report, "fsconfig of an overlay");
    }
    if (fs_config(overlay, FSCONFIG_CMD_CREATE, nullptr, nullptr) != 0) {
      // A folder that holds a mount locked by a sandbox around the suite
      // (its owner's user namespace is not the suite's) cannot be the lower
      // layer of an overlay: it stays read-only, not shadowed.
      if (errno != EINVAL) report_failure(report, "fsconfig of an overlay");
      layer.overlay = -1;
      ::close(overlay);
      continue;
    }
    layer.overlay = fs_mount(overlay);
    if (layer.overlay < 0) report_failure(report, "fsmount of an overlay");
    ::close(overlay);
  }
  plan.failed_layer = -1;
  if (!plan.layers.empty() && ::umount2(plan.layers.back().folder, MNT_DETACH) != 0) {
    report_failure(report, "umount2 of the private layers");
  }
  for (std::size_t i = 0; i < plan.layers.size(); ++i) {
    const Layer& layer = plan.layers[i];
    if (layer.overlay < 0) continue;
    plan.failed_layer = static_cast<int>(i);
    if (move_mount_to(layer.overlay, layer.folder) != 0) {
      report_failure(report, "move_mount of an overlay");
    }
    ::close(layer.overlay);
  }
  plan.failed_layer = -1;
  if (const char* failed = mount_view_devices_and_run(devices, plan.empty_run)) {
    report_failure(report, failed);
  }
  for (const WritableFolder& folder : plan.writable) {
    if (move_mount_to(folder.tree, folder.path) != 0) {
      report_failure(report, "move_mount of a writable folder");
    }
    ::close(folder.tree);
  }
  if (!report_namespace(report)) report_failure(report, "open of /proc/self/ns/mnt");
  if (plan.probe_home != nullptr) {
    // In a copy, which ends with this child: the view stays as it is for
    // the first run.
    if (::unshare(CLONE_NEWNS) != 0) report_failure(report, "unshare(CLONE_NEWNS)");
    const int copy = ::open("/proc/self/ns/mnt", O_RDONLY | O_CLOEXEC);
    if (copy < 0) report_failure(report, "open of /proc/self/ns/mnt");
    enter_view_with_home(copy, probe_tree, plan.probe_home, report);
  }
  ::_exit(0);
}

// A private, size-bounded file system for what the tool writes into the
// shadowed folders, with an upper and a work folder for each; detached, so
// that nothing but its descriptor reaches it.
common::Expected<UniqueFd> make_layers(std::size_t count) {
  const RaisedCapabilities raised;
  const UniqueFd fs(fs_open("tmpfs"));
  if (!fs) return common::Failure{os_error("fsopen(tmpfs)", errno)};
  // Its files are counted (see `SealedView::written_through`).
  if (fs_config(fs.get(), FSCONFIG_SET_STRING, "size", "64m") != 0 ||
      fs_config(fs.get(), FSCONFIG_SET_STRING, "nr_inodes", "65536") != 0 ||
      fs_config(fs.get(), FSCONFIG_SET_STRING, "mode", "0700") != 0 ||
      fs_config(fs.get(), FSCONFIG_CMD_CREATE, nullptr, nullptr) != 0) {
    return common::Failure{os_error("fsconfig(tmpfs)", errno)};
  }
  UniqueFd layers(fs_mount(fs.get()));
  if (!layers) return common::Failure{os_error("fsmount(tmpfs)", errno)};
  for (std::size_t i = 0; i < count; ++i) {
    const std::string folder = std::to_string(i);
    for (const std::string& name : {folder, folder + "/upper", folder + "/work"}) {
      if (::mkdirat(layers.get(), name.c_str(), 0700) != 0) {
        return common::Failure{os_error("mkdirat in the private layers", errno)};
      }
    }
  }
  return layers;
}

}  // namespace

common::Expected<SealedView::Made> SealedView::make(const ViewFolders& folders,
                                                    const char* probe_home) {
  const std::vector<fs::path>& shadowed = folders.shadowed;
  // The view's own /dev and /run would hide a shadowed folder inside them.
  const auto inside = [](const fs::path& folder, const char* top) {
    const fs::path relative = folder.lexically_relative(top);
    return !relative.empty() && *relative.begin() != "..";
  };
  bool empty_run = true;
  for (const auto* list : {&shadowed, &folders.writable}) {
    for (const fs::path& folder : *list) {
      if (inside(folder, "/dev")) {
        return common::Failure{"the folder " + folder.string() +
                               " lies in /dev, which sealed runs have a /dev of their own over"};
      }
      if (inside(folder, "/run") || inside(folder, "/var/run")) empty_run = false;
    }
  }
  common::Expected<UniqueFd> layers = make_layers(shadowed.size());
  if (!layers) return common::Failure{layers.error()};
  ViewPlan plan{layers->get(), probe_home, empty_run, {}, -1, {}};
  for (const fs::path& folder : folders.writable) plan.writable.push_back({folder.c_str(), -1});
  plan.layers.reserve(shadowed.size());
  const std::string root = "/proc/self/fd/" + std::to_string(layers->get()) + "/";
  for (std::size_t i = 0; i < shadowed.size(); ++i) {
    plan.layers.push_back(Layer{shadowed[i].c_str(),
                                root + std::to_string(i) + "/upper",
                                root + std::to_string(i) + "/work",
                                {},
                                -1});
  }
  auto made = clone_reporting(make_view, &plan);
  if (!made) {
    if (plan.failed_layer < 0) return common::Failure{made.error()};
    return common::Failure{made.error() + " (the overlay over " +
                           shadowed[static_cast<std::size_t>(plan.failed_layer)].string() + ")"};
  }
  if (!made->second) {
    reap(made->first);
    return common::Failure{"making a view: the child ended without a word"};
  }
  struct stat identity {};
  if (::fstat(made->second.get(), &identity) != 0) {
    const int error = errno;
    reap(made->first);
    return common::Failure{os_error("fstat of a view's namespace", error)};
  }
  const unsigned long long files = files_in_use(layers->get());
  std::vector<fs::path> not_shadowed;
  for (std::size_t i = 0; i < plan.layers.size(); ++i) {
    if (plan.layers[i].overlay < 0) not_shadowed.push_back(shadowed[i]);
  }
  return Made{std::unique_ptr<SealedView>(new SealedView(std::move(made->second), identity,
                                                         std::move(*layers), shadowed, files)),
              made->first, std::move(not_shadowed)};
}

bool SealedView::unmount(const fs::path& home, bool own_context) const {
  if (own_context) {
    const RaisedCapabilities raised;
    // The run's own /proc first: it lies over the view's, which stays.
    return ::setns(ns_.get(), CLONE_NEWNS) == 0 && ::umount2("/proc", MNT_DETACH) == 0 &&
           ::umount2(home.c_str(), MNT_DETACH) == 0;
  }
  const UnmountPlan plan{ns_.get(), home.c_str()};
  auto done = clone_reporting(unmount_in_view, &plan);
  if (!done) return false;
  reap(done->first);
  return true;
}

#else

common::Expected<SealedView::Made> SealedView::make(const ViewFolders&, const char*) {
  return common::Failure{"sealed runs need Linux"};
}

bool SealedView::unmount(const fs::path&, bool) const { return false; }

#endif

}  // namespace golden_live
