#pragma once

#include <vector>

namespace golden_live {

/// Processes a tool started and left behind outside its process group (in
/// a session of their own, daemons on /dev/null) are ended with the run.
/// Linux: this program becomes a child subreaper, so such a process is
/// adopted by it rather than by init once its parent has gone; when the
/// sweep ends (after the last case), every adopted process still alive is
/// killed with its group and reaped. One per program, made before the first
/// tool starts. Other POSIX systems have no subreaper: there such a process
/// escapes. Windows needs none: a tool's job object holds everything it
/// starts.
class OrphanSweep {
 public:
  OrphanSweep();
  OrphanSweep(const OrphanSweep&) = delete;
  OrphanSweep& operator=(const OrphanSweep&) = delete;
  ~OrphanSweep();

 private:
  std::vector<int> children_before_;  // inherited, not started by any tool
};

}  // namespace golden_live
