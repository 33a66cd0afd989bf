#pragma once

// What windows_fake_vesk and the scenarios that run it agree on.
#include <string_view>

namespace windows_fake {

/// What a crashing run writes to stdout before its access violation.
inline constexpr std::string_view kCrashOutput = "written before the crash\n";

/// The variables a probing run records, besides its working directory.
inline constexpr const char* kProbedVariables[] = {
    "HOME", "USERPROFILE", "APPDATA", "LOCALAPPDATA", "TEMP", "TMP", "TMPDIR",
};

}  // namespace windows_fake
