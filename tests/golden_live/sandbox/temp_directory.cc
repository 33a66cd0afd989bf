#include "sandbox/temp_directory.h"

#include <iostream>
#include <optional>
#include <string>
#include <system_error>

#include "harness/case_context.h"
#include "harness/failure.h"
#include "process/rerun_script.h"
#include "sandbox/remove_tree.h"
#include "system/paths.h"
#include "system/unique_directory.h"

namespace golden_live {
namespace {

// Removes the directory; what is left is a warning on the running case's
// report (stderr), and its verdict stands. Outside any case the warning
// goes straight to stderr.
void remove_directory(const std::filesystem::path& path) noexcept {
  if (path.empty()) return;
  const std::optional<std::string> left = remove_tree(path);
  if (!left) return;
  try {
    std::string warning = "sandbox " + path_to_utf8(path) + " was not removed: " + *left;
    harness::CaseContext& context = harness::current_case();
    if (context.case_name().empty()) {
      std::cerr << "warning: " << warning << '\n';
    } else {
      context.add_warning(std::move(warning));
    }
  } catch (...) {  // no memory left to say it in
  }
}

}  // namespace

TempDirectory& TempDirectory::operator=(TempDirectory&& other) noexcept {
  if (this != &other) {
    release();
    path_ = std::exchange(other.path_, {});
    exceptions_at_start_ = other.exceptions_at_start_;
  }
  return *this;
}

TempDirectory::~TempDirectory() { release(); }

void TempDirectory::release() noexcept {
  if (path_.empty()) return;
  harness::CaseContext& context = harness::current_case();
  // An interrupted run removes every sandbox, as it promises: a case it
  // stopped did not fail on its own.
  if (context.settings().keep_failed && std::uncaught_exceptions() > exceptions_at_start_ &&
      !context.run_stop().stop_requested()) {
    try {
      context.add_note("    sandbox kept: " + path_to_utf8(path_) +
                       " (stdout.actual and stderr.actual hold what the tool printed)");
      std::error_code error;
      const std::filesystem::path script = path_ / kRerunScriptName;
      if (std::filesystem::is_regular_file(script, error)) {
        context.add_rerun_line("run the tool again by hand as the case ran it: sh " +
                               path_to_utf8(script));
      }
      return;
    } catch (...) {
      // No memory left for the note: remove the directory, as without the option.
    }
  }
  remove_directory(path_);
}

TempDirectory temp_directory_or_fail() {
  auto temp = temporary_directory();
  if (!temp) harness::fail(temp.error());
  auto created = create_unique_directory(*temp);
  if (!created) harness::fail(created.error());
  return TempDirectory(std::move(created).value());
}

}  // namespace golden_live
