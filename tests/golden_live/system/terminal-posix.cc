/*
 * Asks isatty and the TIOCGWINSZ ioctl about the standard descriptors.
 */
#include <sys/ioctl.h>
#include <unistd.h>

#include "system/terminal.h"

namespace golden_live {

bool stdout_shows_colour() { return ::isatty(STDOUT_FILENO) == 1; }

bool stderr_shows_colour() { return ::isatty(STDERR_FILENO) == 1; }

bool stdin_is_terminal() { return ::isatty(STDIN_FILENO) == 1; }

std::optional<std::size_t> stdout_columns() {
  winsize size{};
  // The ioctl can succeed with zero columns, on a terminal whose size was not set.
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return std::nullopt;
  return size.ws_col;
}

}  // namespace golden_live
