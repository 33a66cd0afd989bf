#include "process/live_command.h"

#include "harness/case_context.h"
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
  // The run's limits reach the tool through its case.
  const harness::CaseContext& context = harness::current_case();
  if (context.settings().time_limit) command.timeout(*context.settings().time_limit);
  command.stop_on(context.run_stop());
  return command;
}

Command live_command(const std::filesystem::path& home) {
  return live_command(home, tool_binary());
}

}  // namespace golden_live
