#include "system/terminal.h"
#include "text/wide_text-win32.h"

namespace golden_live {

namespace {

bool shows_colour(DWORD which) {
  const HANDLE out = ::GetStdHandle(which);
  DWORD mode = 0;
  if (out == INVALID_HANDLE_VALUE || out == nullptr || !::GetConsoleMode(out, &mode)) return false;
  if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) return true;
  // The mode stays on after the program ends, as with every console program
  // that turns it on; it only lets the console read escapes.
  return ::SetConsoleMode(out, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

}  // namespace

bool stdout_shows_colour() { return shows_colour(STD_OUTPUT_HANDLE); }

bool stderr_shows_colour() { return shows_colour(STD_ERROR_HANDLE); }

bool stdin_is_terminal() {
  DWORD mode = 0;
  return ::GetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

std::optional<std::size_t> stdout_columns() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!::GetConsoleScreenBufferInfo(::GetStdHandle(STD_OUTPUT_HANDLE), &info)) return std::nullopt;
  const int columns = info.srWindow.Right - info.srWindow.Left + 1;
  if (columns <= 0) return std::nullopt;
  return static_cast<std::size_t>(columns);
}

}  // namespace golden_live
