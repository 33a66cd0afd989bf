/*
 * Finds processes by comparing the entries of their /proc environment, and kills them from a
 * watcher thread once a deadline passes. The watcher sleeps on a condition variable, then scans
 * about every 200 ms until the destructor sets the shared flag. Off Linux the search returns an
 * empty list, so its rounds kill nothing.
 */
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>

#include "marked_processes.h"

namespace golden_live_faults {

std::vector<int> processes_marked_with(const std::string& marker) {
  std::vector<int> marked;
#if defined(__linux__)
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const int pid = std::stoi(name);
    if (pid == ::getpid()) continue;
    // An environ that cannot be opened reads as empty, so that process is skipped.
    std::ifstream in(entry.path() / "environ", std::ios::binary);
    const std::string environment(std::istreambuf_iterator<char>(in), {});
    // Entries end in NUL: "A=1\0B=2\0" gives starts 0 and 4, then 8 ends the loop.
    for (std::size_t start = 0; start < environment.size();) {
      std::size_t end = environment.find('\0', start);
      if (end == std::string::npos) end = environment.size();
      if (std::string_view(environment).substr(start, end - start) == marker) {
        marked.push_back(pid);
        break;
      }
      start = end + 1;
    }
  }
#else
  (void)marker;
#endif
  return marked;
}

MarkedProcessKiller::MarkedProcessKiller(std::string marker,
                                         std::chrono::steady_clock::time_point deadline)
    : watcher_([this, marker = std::move(marker), deadline] {
        std::unique_lock lock(mutex_);
        if (finished_.wait_until(lock, deadline, [this] { return done_; })) return;
        // Again until the run returns: what a killed process started carries
        // the marker too, and may appear after a round.
        while (
            !finished_.wait_for(lock, std::chrono::milliseconds(200), [this] { return done_; })) {
          for (const int pid : processes_marked_with(marker)) ::kill(pid, SIGKILL);
        }
      }) {}

// watcher_ is declared last, so it is joined first, while the mutex and condition variable it uses
// still exist.
MarkedProcessKiller::~MarkedProcessKiller() {
  {
    std::lock_guard lock(mutex_);
    done_ = true;
  }
  finished_.notify_all();
}

}  // namespace golden_live_faults
