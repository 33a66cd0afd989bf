// The children of this program, as Linux's /proc lists them.
#include <dirent.h>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>

#include "system/child_list.h"

namespace golden_live {
namespace {

// The parent in /proc/<pid>/stat: "<pid> (<command>) <state> <ppid> ...";
// the command may hold spaces and parentheses, so the text after the last
// ')' is read.
pid_t parent_of(const std::filesystem::path& process) {
  std::ifstream in(process / "stat");
  std::string stat;
  std::getline(in, stat);
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  char state = 0;
  long parent = -1;
  if (std::sscanf(stat.c_str() + close + 1, " %c %ld", &state, &parent) != 2) return -1;
  return static_cast<pid_t>(parent);
}

// Every process's parent, read from /proc: slow on a busy machine, used
// only where the kernel keeps no list of children.
std::vector<int> children_by_scanning_proc(pid_t self) {
  std::vector<int> children;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    if (parent_of(entry.path()) == self) children.push_back(std::stoi(name));
  }
  return children;
}

// The numbers in one of /proc's "children" files, added to `children`. A
// thread that ended since its task was listed has no file left, and no
// children.
void read_children_file(const std::string& path, std::vector<int>& children) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  std::string text;
  char block[4096];
  for (;;) {
    const ssize_t n = ::read(fd, block, sizeof block);
    if (n > 0) {
      text.append(block, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  ::close(fd);
  const char* at = text.data();
  const char* const end = at + text.size();
  while (at < end) {
    int pid = 0;
    const auto [next, error] = std::from_chars(at, end, pid);
    if (error == std::errc()) children.push_back(pid);
    at = next == at ? at + 1 : next;  // skips the space after each number
  }
}

}  // namespace

// Each thread's children are listed in /proc/self/task/<tid>/children, and
// an adopted orphan becomes the child of one of this program's threads. The
// list needs CONFIG_PROC_CHILDREN; without it, the scan of all of /proc.
// Plain system calls: this runs after every sealed run of the tool, where
// every tenth of a millisecond is on the run's path.
std::vector<int> children_of_this_program() {
  if (::access("/proc/thread-self/children", F_OK) != 0) {
    return children_by_scanning_proc(::getpid());
  }
  std::vector<int> children;
  const std::unique_ptr<DIR, int (*)(DIR*)> tasks(::opendir("/proc/self/task"), ::closedir);
  if (!tasks) return children;
  while (const dirent* task = ::readdir(tasks.get())) {
    if (task->d_name[0] < '0' || task->d_name[0] > '9') continue;  // "." and ".."
    read_children_file(std::string("/proc/self/task/") + task->d_name + "/children", children);
  }
  return children;
}

}  // namespace golden_live
