#pragma once

// What windows_fake_vesk and the scenarios that run it agree on.
#include <chrono>
#include <string_view>

namespace windows_fake {

/// What a crashing run writes to stdout before its access violation.
inline constexpr std::string_view kCrashOutput = "written before the crash\n";

/// What a run that never exits writes before it sleeps.
inline constexpr std::string_view kPartialStdout = "partial stdout\n";
inline constexpr std::string_view kPartialStderr = "partial stderr\n";

/// How long a sleeping run sleeps when nobody kills it: far longer than
/// any scenario waits, short enough that a failed kill leaves nothing for good.
inline constexpr std::chrono::minutes kLongestSleep{3};

/// The name of a recorded pid's file: <pid> followed by this.
inline constexpr const wchar_t* kPidSuffix = L".pid";

/// The variables a probing run records, besides its working directory.
inline constexpr const char* kProbedVariables[] = {
    "HOME", "USERPROFILE", "APPDATA", "LOCALAPPDATA", "TEMP", "TMP", "TMPDIR",
};

}  // namespace windows_fake
