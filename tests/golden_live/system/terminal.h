#pragma once

namespace golden_live {

/// True when this process's stdout is a terminal that shows ANSI colour
/// escapes. On Windows, a console, in which the call turns their display on
/// (consoles before Windows 10 cannot, and give false).
bool stdout_shows_colour();

}  // namespace golden_live
