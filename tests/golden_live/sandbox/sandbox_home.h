#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "sandbox/temp_directory.h"

namespace golden_live {

/// The text of `.claude/settings.json` for the tool path `tool`: one line,
/// no line end, backslashes in `tool` turned into forward slashes and
/// nothing else escaped.
std::string settings_text(std::string_view tool);

/// A throw-away home directory for one case, holding only
/// `.claude/settings.json`, in the run's sandbox folder (`TEST_TMPDIR`) or
/// else the system temporary directory; removed with everything in it when
/// the owner goes out of scope, whether the case passed or failed. Fails the
/// case with the system's error if any step fails; what was already made is
/// removed.
TempDirectory sandbox_home();

}  // namespace golden_live
