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
  const harness::SuiteSettings& settings = context.settings();
  if (settings.time_limit) command.timeout(*settings.time_limit);
  command.stop_on(context.run_stop());
  command.max_output(settings.max_output);
  // The case cannot know yet whether it will fail; a sandbox that is removed
  // takes the copies with it.
  if (settings.keep_failed) command.copy_output_to(home);
  return command;
}

Command live_command(const std::filesystem::path& home) {
  return live_command(home, tool_binary());
}

}  // namespace golden_live
