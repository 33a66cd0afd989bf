/*
 * Builds a `live` command, not yet run, whose home variables point into `home`.
 */
#include "runner/live_command.h"

#include "sandbox/tool_location.h"

namespace golden_live {

Command live_command(const std::filesystem::path& home) {
  Command command(tool_binary());
  command.arg("live");
  // POSIX programs look up HOME, Windows ones USERPROFILE.
  command.env("HOME", home.string());
  command.env("USERPROFILE", home.string());
  command.env("QEL_HOME", (home / ".qel").string());
  return command;
}

}  // namespace golden_live
