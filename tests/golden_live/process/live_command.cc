#include "process/live_command.h"

#include "system/paths.h"
#include "system/tool_location.h"

namespace golden_live {

Command live_command(const std::filesystem::path& home, std::string tool) {
  Command command(std::move(tool));
  command.arg("live");
  const std::string home_text = path_to_utf8(home);
  command.env("HOME", home_text);
  command.env("USERPROFILE", home_text);
  command.env("QEL_HOME", path_to_utf8(home / ".qel"));
  return command;
}

Command live_command(const std::filesystem::path& home) {
  return live_command(home, tool_binary());
}

}  // namespace golden_live
