// The first process of a sealed run's own PID namespace (Linux), a small
// program of its own that the suite carries inside it (see run_init_image.h)
// and executes from memory. It starts the tool, passes on the signals the
// suite sends, and when the tool has ended, counts what the tool left
// running, in whatever namespaces it made, kills all of it and waits until
// it is gone. Only then does it tell the suite how the tool ended, and end:
// once the suite has reaped it, nothing of the run is left.
//
//   golden_live_run_init PROGRAM ARGV0 [ARGS...]    (environment: the tool's)
//   golden_live_run_init PROBE                      (a trial: reports a start, ends)
//
// Descriptors 0 to 2 are the tool's; 3 is the report to the suite: first
// the start (an int, 0 or the errno of the tool's execve), then, once all
// is over, the tool's wait status and how many processes it left (two ints).
// Built static, without a sanitizer: it must start fast in any view.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

constexpr int kReport = 3;

void write_all(int fd, const void* data, size_t size) {
  const char* at = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, at, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    at += n;
    size -= static_cast<size_t>(n);
  }
}

// The signals the suite may send the run (a time limit, an interrupt).
sigset_t passed_on() {
  sigset_t signals;
  sigemptyset(&signals);
  for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) sigaddset(&signals, signal);
  return signals;
}

void do_nothing(int) {}

// Starts the tool: its pid, or -1 with errno the execve's (or fork's) error.
// `handled`: the signals this program has handlers for.
pid_t start_tool(char** argv, const sigset_t& handled, const sigset_t& original) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return -1;
  // vfork: this program's memory is not copied for a child that only
  // executes; the child's signal handlers are its own all the same.
  const pid_t pid = ::vfork();
  if (pid == 0) {
    ::close(ends[0]);
    // Only this program's handlers need undoing before the mask opens (one
    // pending meanwhile then acts as it would on the tool); every other
    // disposition is the default it got from the clone.
    for (int signal = 1; signal < NSIG; ++signal) {
      if (sigismember(&handled, signal)) ::signal(signal, SIG_DFL);
    }
    ::sigprocmask(SIG_SETMASK, &original, nullptr);
    ::execve(argv[1], argv + 2, environ);
    const int error = errno;
    write_all(ends[1], &error, sizeof error);
    ::_exit(127);
  }
  const int fork_error = errno;
  ::close(ends[1]);
  if (pid < 0) {
    ::close(ends[0]);
    errno = fork_error;
    return -1;
  }
  int error = 0;
  ssize_t n;
  while ((n = ::read(ends[0], &error, sizeof error)) < 0 && errno == EINTR) {
  }
  ::close(ends[0]);
  if (n == sizeof error) {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    errno = error;
    return -1;
  }
  return pid;
}

// Waits for the tool to end, reaping what is handed to this process on the
// way and passing on to everything in the namespace the signals that come
// from outside it (from the suite: a sender this namespace cannot name).
int wait_for_tool(pid_t tool, const sigset_t& watched) {
  for (;;) {
    int status = 0;
    pid_t ended;
    while ((ended = ::waitpid(-1, &status, WNOHANG)) > 0) {
      if (ended == tool) return status;
    }
    if (ended < 0 && errno == ECHILD) return 0;
    siginfo_t info{};
    const int signal = ::sigwaitinfo(&watched, &info);
    if (signal > 0 && signal != SIGCHLD && info.si_pid == 0) ::kill(-1, signal);
  }
}

// Whether the process `name` in /proc is alive (not a zombie).
bool alive(int proc, const char* name) {
  char path[64];
  std::strcpy(path, name);
  std::strcat(path, "/stat");
  const int fd = ::openat(proc, path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char text[512];
  const ssize_t n = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (n <= 0) return false;
  text[n] = '\0';
  // "pid (comm) S ...": the state follows the last ')'.
  const char* close = std::strrchr(text, ')');
  return close != nullptr && close[1] == ' ' && close[2] != 'Z' && close[2] != 'X';
}

// How many processes other than this one are alive in the namespace.
unsigned processes_left() {
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return 0;
  unsigned count = 0;
  while (const dirent* entry = ::readdir(proc)) {
    const char* name = entry->d_name;
    if (name[0] < '1' || name[0] > '9' || std::strcmp(name, "1") == 0) continue;
    if (std::strspn(name, "0123456789") != std::strlen(name)) continue;
    if (alive(::dirfd(proc), name)) ++count;
  }
  ::closedir(proc);
  return count;
}

// Kills everything left in the namespace and reaps it: what a process
// leaves when it dies is handed to this one, so a round ends when no child
// is left and nothing else is alive.
void end_everything_left() {
  for (int round = 0; round < 100; ++round) {
    ::kill(-1, SIGKILL);
    while (::waitpid(-1, nullptr, 0) > 0 || errno == EINTR) {
    }
    if (processes_left() == 0) return;
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Anywhere but first in a namespace of its own, the end of the run below
  // (kill(-1)) would reach every process its user may signal.
  if (::getpid() != 1) {
    static constexpr char kRefusal[] =
        "golden_live_run_init: runs only as the first process of a sealed run's PID namespace\n";
    write_all(2, kRefusal, sizeof kRefusal - 1);
    return 126;
  }
  (void)::fcntl(kReport, F_SETFD, FD_CLOEXEC);
  if (argc < 3) {
    // Told of no tool: the suite's trial of a sealed start, which has got
    // this far, so every step of it works here.
    const int start = 0;
    write_all(kReport, &start, sizeof start);
    return 0;
  }
  // The signals to pass on and SIGCHLD are taken with sigwaitinfo; each has
  // a handler, since the first process of a namespace gets no signal it has
  // none for.
  sigset_t watched = passed_on();
  sigaddset(&watched, SIGCHLD);
  sigset_t original;
  ::sigprocmask(SIG_BLOCK, &watched, &original);
  struct sigaction handler {};
  handler.sa_handler = do_nothing;
  for (int signal = 1; signal < NSIG; ++signal) {
    if (sigismember(&watched, signal)) ::sigaction(signal, &handler, nullptr);
  }

  const pid_t tool = start_tool(argv, watched, original);
  const int start = tool < 0 ? errno : 0;
  write_all(kReport, &start, sizeof start);
  if (tool < 0) return 127;

  const int status = wait_for_tool(tool, watched);
  const int ending[2] = {status, static_cast<int>(processes_left())};
  end_everything_left();
  write_all(kReport, ending, sizeof ending);
  return 0;
}
