#include "sandbox/sandbox_home.h"

#include <algorithm>

#include "system/file_system.h"
#include "system/tool_location.h"

namespace golden_live {

std::string settings_text(std::string_view tool) {
  std::string p(tool);
  std::replace(p.begin(), p.end(), '\\', '/');
  return R"({"env":{"VESK":")" + p + R"(","LIVE":")" + p + R"( live"},"hooks":{}})";
}

TempDirectory sandbox_home() {
  // Owned from here on: a failure below still removes the directory.
  TempDirectory home = temp_directory_or_fail();
  create_directories_or_fail(home.path() / ".claude");
  write_file_or_fail(home.path() / ".claude" / "settings.json", settings_text(tool_binary()));
  return home;
}

}  // namespace golden_live
