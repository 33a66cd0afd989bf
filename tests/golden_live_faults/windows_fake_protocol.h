#pragma once

// What windows_fake_vesk and the scenarios that run it agree on.
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "system/paths.h"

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

/// The pids recorded in `record`, none when it cannot be listed.
inline std::vector<unsigned long> recorded_pids(const std::filesystem::path& record) {
  std::vector<unsigned long> pids;
  std::error_code error;
  for (std::filesystem::directory_iterator it(record, error), end; !error && it != end;
       it.increment(error)) {
    const std::filesystem::path name = it->path().filename();
    if (name.extension() == kPidSuffix) {
      pids.push_back(std::stoul(golden_live::path_to_utf8(name.stem())));
    }
  }
  return pids;
}

/// The read-only file in FAKE_VESK_OUTSIDE that a read_only_link run links
/// its home to.
inline constexpr const wchar_t* kReadOnlyOutside = L"read_only_outside.txt";

/// The names a run sending Ctrl-C records: the event reached the run
/// itself; or it could not be sent (the file holds the error).
inline constexpr const wchar_t* kCtrlCSeen = L"ctrl_c.seen";
inline constexpr const wchar_t* kCtrlCFailed = L"ctrl_c.failed";

/// How deep the tree a deep_tree run leaves is, and the name of the record
/// that holds the length of its deepest folder's path.
inline constexpr int kDeepTreeLevels = 60;
inline constexpr const wchar_t* kDeepTreeMade = L"deep_tree.made";

/// What a run that turns on the suite (its parent) records: the name of
/// the attempt followed by kReached when the system let it act, or by
/// kRefused (the file holds the error) when it did not.
inline constexpr const wchar_t* kReached = L".reached";
inline constexpr const wchar_t* kRefused = L".refused";
/// The attempts: a child started with the suite as its parent, inheriting
/// its handles; Ctrl-C sent on the suite's console; the suite ended with
/// status 0.
inline constexpr const wchar_t* kReparent = L"reparent";
inline constexpr const wchar_t* kAttachConsole = L"attach_console";
inline constexpr const wchar_t* kTerminateSuite = L"terminate_suite";
/// The suite's access list replaced by one that lets anyone do anything,
/// then the suite ended with status 0.
inline constexpr const wchar_t* kSeizeSuite = L"seize_suite";

/// The variables a probing run records, besides its working directory.
inline constexpr const char* kProbedVariables[] = {
    "HOME", "USERPROFILE", "APPDATA", "LOCALAPPDATA", "TEMP", "TMP", "TMPDIR",
};

}  // namespace windows_fake
