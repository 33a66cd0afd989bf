#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace golden_live_faults {

/// The processes whose environment holds the entry `marker` ("NAME=value")
/// exactly, this one excepted. Linux only (it reads /proc); elsewhere none.
std::vector<int> processes_marked_with(const std::string& marker);

/// Once `deadline` has passed, and until destroyed, kills every process
/// marked with `marker`. A run whose time limit killed the suite can still be
/// held by a tool that outlived it in a process group of its own and kept
/// the run's pipes open; without this the scenario would wait for that tool
/// instead of failing.
/// On Windows it does nothing: the suite's job object ends the whole run.
class MarkedProcessKiller {
 public:
  MarkedProcessKiller(std::string marker, std::chrono::steady_clock::time_point deadline);
  MarkedProcessKiller(const MarkedProcessKiller&) = delete;
  MarkedProcessKiller& operator=(const MarkedProcessKiller&) = delete;
  ~MarkedProcessKiller();

 private:
  std::mutex mutex_;
  std::condition_variable finished_;
  bool done_ = false;
  std::jthread watcher_;
};

}  // namespace golden_live_faults
