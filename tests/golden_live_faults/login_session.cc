// login_session REPORT PROGRAM [ARGS...]: runs PROGRAM with what a
// developer's login gives it: a terminal of its own as its controlling
// terminal and standard input, and a session keyring of its own; its output
// is left where it was. When it has ended, REPORT says what reached them
// meanwhile: what was typed into the terminal's input (TIOCSTI), what was
// written to it, and the keys the session keyring holds, so that a
// scenario can tell whether a tool the program ran got hold of either.
// Exits as PROGRAM did.
#include <fcntl.h>
#include <linux/keyctl.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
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

// The descriptions of the keys in this process's session keyring, each
// followed by a space.
std::string session_keys() {
  std::int32_t keys[256];  // key serials
  const long size = ::syscall(SYS_keyctl, KEYCTL_READ, KEY_SPEC_SESSION_KEYRING, keys, sizeof keys);
  std::string names;
  for (long i = 0; size > 0 && i < std::min<long>(size, sizeof keys) / long{sizeof keys[0]}; ++i) {
    char description[512];
    const long n =
        ::syscall(SYS_keyctl, KEYCTL_DESCRIBE, keys[i], description, sizeof description);
    if (n <= 0 || n > static_cast<long>(sizeof description)) continue;
    // "type;uid;gid;perm;description"
    const std::string text(description);
    names += text.substr(text.rfind(';') + 1) + ' ';
  }
  return names;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: login_session REPORT PROGRAM [ARGS...]\n", stderr);
    return 2;
  }
  int master = -1;
  int terminal = -1;
  if (::openpty(&master, &terminal, nullptr, nullptr, nullptr) != 0) {
    std::perror("login_session: openpty");
    return 2;
  }
  if (::syscall(SYS_keyctl, KEYCTL_JOIN_SESSION_KEYRING, "golden_live_login_session") < 0) {
    std::perror("login_session: keyctl");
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
                                           << "written: " << drain(master) << "\n"
                                           << "keys: " << session_keys() << "\n";
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}
