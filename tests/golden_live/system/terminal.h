#pragma once

#include <cstddef>
#include <optional>

namespace golden_live {

/// True when this process's stdout is a terminal that shows ANSI colour
/// escapes. On Windows, a console, in which the call turns their display on
/// (consoles before Windows 10 cannot, and give false).
bool stdout_shows_colour();

/// The same for stderr: a terminal that shows ANSI escapes, and so can have
/// a line erased.
bool stderr_shows_colour();

/// True when this process's stdin is a terminal (on Windows, a console),
/// from which a person answers questions.
bool stdin_is_terminal();

/// The width in columns of the terminal that stdout is, asked anew at each
/// call (a window may be resized); none when stdout is no terminal or the
/// terminal does not say.
std::optional<std::size_t> stdout_columns();

}  // namespace golden_live
