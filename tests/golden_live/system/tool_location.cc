#include "system/tool_location.h"

#include "system/environment.h"
#include "system/paths.h"

namespace golden_live {

std::filesystem::path default_tool_path() {
#ifdef _WIN32
  constexpr const char* kExecutable = "vesk.exe";
#else
  constexpr const char* kExecutable = "vesk";
#endif
  return (project_root() / "target" / "debug" / kExecutable).make_preferred();
}

std::string tool_binary() {
  EnvironmentValue binary = read_environment_variable("VESK_BINARY");
  if (binary.state == EnvironmentValue::State::set) return std::move(binary.value);
  return path_to_utf8(default_tool_path());
}

}  // namespace golden_live
