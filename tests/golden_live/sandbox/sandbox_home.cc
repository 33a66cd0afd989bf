#include "sandbox/sandbox_home.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <string>
#include <system_error>

#include "check/failure.h"
#include "check/file_steps.h"
#include "sandbox/abandoned_sandboxes.h"
#include "sandbox/kept_evidence.h"
#include "sandbox/remove_tree.h"
#include "system/paths.h"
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

SandboxHome::SandboxHome(TempDirectory directory, CaseContext& context)
    : directory_(std::move(directory)),
      context_(&context),
      exceptions_at_start_(std::uncaught_exceptions()) {
  context.set_sandbox_home(directory_.path());
  // The case cannot know yet whether it will fail; a home that is removed
  // takes the evidence with it.
  if (context.settings().keep_failed || context.settings().debugger) {
    context.keep_evidence_for(directory_.path());
  }
  if (LiveSandboxes* live = context.settings().live_sandboxes) live->add(directory_.path());
}

SandboxHome::~SandboxHome() {
  if (directory_.path().empty()) return;
  CaseContext& context = *context_;
  LiveSandboxes* const live = context.settings().live_sandboxes;
  // Under a debugger the home is the user's to look into, whatever the
  // case found; under --keep-failed, when the case failed.
  const bool failed = std::uncaught_exceptions() > exceptions_at_start_;
  if ((context.settings().debugger || (context.settings().keep_failed && failed)) &&
      !context.run_stop().stop_requested()) {
    try {
      const std::filesystem::path& path = directory_.path();
      report_kept_home(context, path);
      if (live != nullptr) live->drop(path);
      (void)directory_.release();
      return;
    } catch (...) {
      // No memory left for the note: remove the home, as without the option.
    }
  }
  std::string shown;
  try {
    shown = path_to_utf8(directory_.path());
  } catch (...) {  // no memory left to say it in
  }
  // Taken over from the directory (a move, which cannot fail) so that the
  // run's record names the home until it is gone.
  const std::filesystem::path home = directory_.release();
  remove_evidence(context, home);
  const std::optional<std::string> left = remove_tree(home);
  if (live != nullptr) live->drop(home);
  if (!left) return;
  if (live != nullptr) live->left_behind();
  try {
    context.add_warning("sandbox " + shown + " was not removed: " + *left);
  } catch (...) {  // no memory left to say it in
  }
}

namespace {

// A new private directory in TEST_TMPDIR when the run has one, else in the
// system temporary directory, named for the run's owner.
TempDirectory sandbox_directory(const SuiteSettings& settings) {
  const std::string prefix =
      settings.sandbox_owner > 0 ? sandbox_prefix(settings.sandbox_owner) : "golden_live-";
  const std::filesystem::path& parent = settings.sandbox_parent;
  if (parent.empty()) {
    auto temporary = temporary_directory();
    if (!temporary) fail(temporary.error());
    auto created = create_unique_directory(*temporary, prefix);
    if (!created) fail(created.error());
    return TempDirectory(std::move(created).value());
  }
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(parent, error);
  if (error) fail("cannot use TEST_TMPDIR " + parent.string() + ": " + error.message());
  auto created = create_unique_directory(absolute, prefix);
  if (!created) fail(created.error() + " (TEST_TMPDIR)");
  return TempDirectory(std::move(created).value());
}

}  // namespace

SandboxHome sandbox_home() {
  CaseContext& context = current_case();
  // Owned from here on: a failure below still removes the directory.
  SandboxHome home(sandbox_directory(context.settings()), context);
  create_directories_or_fail(home.path() / ".claude");
  write_file_or_fail(home.path() / ".claude" / "settings.json",
                     settings_text(tool_binary(context.settings().project)));
  return home;
}

}  // namespace golden_live
