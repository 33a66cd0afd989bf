// with_terminal REPORT PROGRAM [ARGS...]: runs PROGRAM with a terminal of
// its own as its controlling terminal and standard input, as a developer's
// shell runs it, its output left where it was. When it has ended, REPORT
// says what reached the terminal meanwhile: what was typed into its input
// (TIOCSTI) and what was written to it, so that a scenario can tell whether
// a tool the program ran got hold of the terminal. Exits as PROGRAM did.
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

// What `fd` holds now, read without waiting.
std::string drain(int fd) {
  (void)::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  std::string text;
  char block[4096];
  ssize_t n;
  while ((n = ::read(fd, block, sizeof block)) > 0) text.append(block, static_cast<size_t>(n));
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: with_terminal REPORT PROGRAM [ARGS...]\n", stderr);
    return 2;
  }
  int master = -1;
  int terminal = -1;
  if (::openpty(&master, &terminal, nullptr, nullptr, nullptr) != 0) {
    std::perror("with_terminal: openpty");
    return 2;
  }
  // Raw: whatever is typed can be read back at once, a line end or not.
  termios settings{};
  ::tcgetattr(terminal, &settings);
  ::cfmakeraw(&settings);
  ::tcsetattr(terminal, TCSANOW, &settings);
  const pid_t child = ::fork();
  if (child == 0) {
    ::setsid();
    if (::ioctl(terminal, TIOCSCTTY, 0) != 0) ::_exit(126);
    ::dup2(terminal, STDIN_FILENO);
    ::close(master);
    if (terminal > STDERR_FILENO) ::close(terminal);
    ::execv(argv[2], argv + 2);
    ::_exit(127);
  }
  int status = 0;
  while (child > 0 && ::waitpid(child, &status, 0) < 0) {
  }
  std::ofstream(argv[1], std::ios::binary) << "typed: " << drain(terminal) << "\n"
                                           << "written: " << drain(master) << "\n";
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}
