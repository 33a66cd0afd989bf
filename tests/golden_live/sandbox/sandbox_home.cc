#include "sandbox/sandbox_home.h"

#include <algorithm>
#include <string>
#include <system_error>

#include "harness/case_context.h"
#include "harness/failure.h"
#include "system/file_system.h"
#include "system/tool_location.h"
#include "system/unique_directory.h"

namespace golden_live {

std::string settings_text(std::string_view tool) {
  std::string p(tool);
  std::replace(p.begin(), p.end(), '\\', '/');
  return R"({"env":{"VESK":")" + p + R"(","LIVE":")" + p + R"( live"},"hooks":{}})";
}

namespace {

// A new private directory in TEST_TMPDIR when the run has one, else in the
// system temporary directory.
TempDirectory sandbox_directory() {
  const std::filesystem::path& parent = harness::current_case().settings().sandbox_parent;
  if (parent.empty()) return temp_directory_or_fail();
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(parent, error);
  if (error) harness::fail("cannot use TEST_TMPDIR " + parent.string() + ": " + error.message());
  auto created = create_unique_directory(absolute);
  if (!created) harness::fail(created.error() + " (TEST_TMPDIR)");
  return TempDirectory(std::move(created).value());
}

}  // namespace

TempDirectory sandbox_home() {
  // Owned from here on: a failure below still removes the directory.
  TempDirectory home = sandbox_directory();
  create_directories_or_fail(home.path() / ".claude");
  write_file_or_fail(home.path() / ".claude" / "settings.json",
                     settings_text(tool_binary(harness::current_case().settings().project)));
  return home;
}

}  // namespace golden_live
