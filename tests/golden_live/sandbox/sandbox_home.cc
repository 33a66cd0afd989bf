#include "sandbox/sandbox_home.h"

#include <algorithm>
#include <system_error>

#include "harness/failure.h"
#include "system/file_system.h"
#include "sandbox/remove_tree.h"
#include "system/tool_location.h"
#include "system/unique_directory.h"

namespace golden_live {

SandboxHome& SandboxHome::operator=(SandboxHome&& other) noexcept {
  if (this != &other) {
    if (!path_.empty()) remove_tree(path_);
    path_ = std::exchange(other.path_, {});
  }
  return *this;
}

SandboxHome::~SandboxHome() {
  if (!path_.empty()) remove_tree(path_);
}

std::string settings_text(std::string_view tool) {
  std::string p(tool);
  std::replace(p.begin(), p.end(), '\\', '/');
  return R"({"env":{"VESK":")" + p + R"(","LIVE":")" + p + R"( live"},"hooks":{}})";
}

SandboxHome sandbox_home() {
  auto temp = temporary_directory();
  if (auto* why = std::get_if<std::string>(&temp)) harness::fail(*why);
  auto created = create_unique_directory(std::get<std::filesystem::path>(temp));
  if (auto* why = std::get_if<std::string>(&created)) harness::fail(*why);

  // Owned from here on: a failure below still removes the directory.
  SandboxHome home(std::get<std::filesystem::path>(std::move(created)));
  create_directories_or_fail(home.path() / ".claude");
  write_file_or_fail(home.path() / ".claude" / "settings.json", settings_text(tool_binary()));
  return home;
}

}  // namespace golden_live
