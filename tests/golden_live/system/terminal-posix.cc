/*
 * Counts any terminal on stdout as one that shows colour, without consulting TERM.
 */
#include <unistd.h>

#include "system/terminal.h"

namespace golden_live {

bool stdout_shows_colour() { return ::isatty(STDOUT_FILENO) == 1; }

}  // namespace golden_live
