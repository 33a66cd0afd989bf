#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "check/case_context.h"
#include "sandbox/temp_directory.h"

namespace golden_live {

/// The text of `.claude/settings.json` for the tool path `tool`: one line,
/// no line end, backslashes in `tool` turned into forward slashes and
/// nothing else escaped.
std::string settings_text(std::string_view tool);

/// The throw-away home of one case, removed with everything in it when its
/// owner goes out of scope, whether the case passed or failed. What cannot be
/// removed is a warning on the case's report; its verdict stands. Under
/// --keep-failed a home left because its case failed stays instead, and the
/// case's report says where, and where beside it the suite kept what the
/// tool printed (and how to run the tool again: kept_evidence.h); an
/// interrupted run removes every home, since the case it stopped did not
/// fail on its own. Move-only.
class SandboxHome {
 public:
  /// Takes `directory` over for the case `context` describes.
  SandboxHome(TempDirectory directory, CaseContext& context);
  SandboxHome(SandboxHome&& other) noexcept = default;
  SandboxHome& operator=(SandboxHome&&) = delete;
  SandboxHome(const SandboxHome&) = delete;
  SandboxHome& operator=(const SandboxHome&) = delete;
  ~SandboxHome();

  /// The absolute path of the home; empty once moved from.
  const std::filesystem::path& path() const { return directory_.path(); }

 private:
  TempDirectory directory_;
  CaseContext* context_;
  // A case fails by throwing: more exceptions in flight when the home is
  // left than when it was made means it is left because the case failed.
  int exceptions_at_start_;
};

/// A home for the current case, holding only `.claude/settings.json`, in the
/// run's sandbox folder (`TEST_TMPDIR`) or else the system temporary
/// directory, named for the run's owner. Fails the case with the system's
/// error if any step fails; what was already made is removed.
SandboxHome sandbox_home();

}  // namespace golden_live
