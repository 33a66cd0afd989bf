#pragma once

#include <cstddef>
#include <filesystem>
#include <mutex>
#include <set>
#include <vector>

namespace golden_live {

/// The sandbox homes of a run that exist right now: made and not yet removed
/// or kept. The run owns one; its homes add and drop themselves, and an
/// interrupt reads it from another thread to say what is being removed or
/// what an immediate exit leaves behind. Safe from any thread.
class LiveSandboxes {
 public:
  void add(const std::filesystem::path& home) {
    std::lock_guard lock(mutex_);
    homes_.insert(home);
  }
  void drop(const std::filesystem::path& home) noexcept {
    std::lock_guard lock(mutex_);
    homes_.erase(home);
  }
  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return homes_.size();
  }
  /// A home could not be removed: the next run tries again.
  void left_behind() noexcept {
    std::lock_guard lock(mutex_);
    left_behind_ = true;
  }
  bool any_left_behind() const {
    std::lock_guard lock(mutex_);
    return left_behind_;
  }
  /// The homes, in path order.
  std::vector<std::filesystem::path> homes() const {
    std::lock_guard lock(mutex_);
    return {homes_.begin(), homes_.end()};
  }

 private:
  mutable std::mutex mutex_;
  std::set<std::filesystem::path> homes_;
  bool left_behind_ = false;
};

}  // namespace golden_live
