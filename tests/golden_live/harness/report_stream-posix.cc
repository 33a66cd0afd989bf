/*
 * Settles SIGPIPE and the three standard descriptors before any report is written. Standard output
 * is checked before anything is opened, because a new descriptor could otherwise take its number
 * and hide that it was closed.
 */
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "harness/report_stream.h"
#include "system/system_error.h"

namespace golden_live::harness {
namespace {

// F_GETFD only reads flags, so probing changes nothing; an error other than EBADF counts as open.
bool is_closed(int fd) { return ::fcntl(fd, F_GETFD) == -1 && errno == EBADF; }

}  // namespace

std::string prepare_report_stream() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  if (::sigaction(SIGPIPE, &ignore, nullptr) != 0) {
    return "cannot prepare the report: " + os_error("sigaction", errno);
  }
  if (is_closed(STDOUT_FILENO)) return "cannot write the report: standard output is closed";
  // open() takes the lowest free number, which is the closed one.
  for (const int fd : {STDIN_FILENO, STDERR_FILENO}) {
    if (!is_closed(fd)) continue;
    const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened < 0) return "cannot prepare the report: " + os_error("open /dev/null", errno);
    if (opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
  return {};
}

}  // namespace golden_live::harness
