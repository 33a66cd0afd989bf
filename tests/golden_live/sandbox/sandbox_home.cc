/*
 * Builds the private home directory in which one case runs the tool. A uniquely named directory is
 * made under the run's sandbox parent or the system temporary directory, then filled with a
 * settings file that carries the tool's path. A step that fails ends the case through the harness,
 * and the `TempDirectory` already held cleans up.
 */
#include "sandbox/sandbox_home.h"

#include <algorithm>
#include <string>
#include <system_error>

#include "harness/case_context.h"
#include "harness/failure.h"
#include "sandbox/abandoned_sandboxes.h"
#include "system/file_system.h"
#include "system/tool_location.h"
#include "system/unique_directory.h"

namespace golden_live {

// The path goes in twice, the second time with ` live` after it: `C:\t\x` gives `"VESK":"C:/t/x"`
// and `"LIVE":"C:/t/x live"`.
std::string settings_text(std::string_view tool) {
  std::string p(tool);
  std::replace(p.begin(), p.end(), '\\', '/');
  return R"({"env":{"VESK":")" + p + R"(","LIVE":")" + p + R"( live"},"hooks":{}})";
}

namespace {

// A new private directory in TEST_TMPDIR when the run has one, else in the
// system temporary directory, named for the run's owner.
TempDirectory sandbox_directory() {
  const harness::SuiteSettings& settings = harness::current_case().settings();
  const std::string prefix =
      settings.sandbox_owner > 0 ? sandbox_prefix(settings.sandbox_owner) : "golden_live-";
  const std::filesystem::path& parent = settings.sandbox_parent;
  if (parent.empty()) {
    auto temporary = temporary_directory();
    if (!temporary) harness::fail(temporary.error());
    auto created = create_unique_directory(*temporary, prefix);
    if (!created) harness::fail(created.error());
    return TempDirectory(std::move(created).value());
  }
  std::error_code error;
  // A relative parent is resolved now, so that the stored path keeps naming the same directory if
  // the working directory changes later.
  const std::filesystem::path absolute = std::filesystem::absolute(parent, error);
  if (error) harness::fail("cannot use TEST_TMPDIR " + parent.string() + ": " + error.message());
  auto created = create_unique_directory(absolute, prefix);
  if (!created) harness::fail(created.error() + " (TEST_TMPDIR)");
  return TempDirectory(std::move(created).value());
}

}  // namespace

TempDirectory sandbox_home() {
  // Owned from here on: a failure below still removes the directory.
  TempDirectory home = sandbox_directory();
  // The folder must exist before the settings file can be written into it.
  create_directories_or_fail(home.path() / ".claude");
  write_file_or_fail(home.path() / ".claude" / "settings.json",
                     settings_text(tool_binary(harness::current_case().settings().project)));
  return home;
}

}  // namespace golden_live
