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

/// The names a run sending Ctrl-C records: the event reached the run
/// itself; or it could not be sent (the file holds the error).
inline constexpr const wchar_t* kCtrlCSeen = L"ctrl_c.seen";
inline constexpr const wchar_t* kCtrlCFailed = L"ctrl_c.failed";

/// How deep the tree a deep_tree run leaves is, and the name of the record
/// that holds the length of its deepest folder's path.
inline constexpr int kDeepTreeLevels = 60;
inline constexpr const wchar_t* kDeepTreeMade = L"deep_tree.made";

/// The variables a probing run records, besides its working directory.
inline constexpr const char* kProbedVariables[] = {
    "HOME", "USERPROFILE", "APPDATA", "LOCALAPPDATA", "TEMP", "TMP", "TMPDIR",
};

}  // namespace windows_fake
