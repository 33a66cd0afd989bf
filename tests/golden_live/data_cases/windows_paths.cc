/*
 * Tells whether paths in a case file, and the folder that holds the sandbox homes, fit Windows's
 * rules for names and lengths. The path check runs on every system, so a case written elsewhere is
 * held to the same rules; the folder check has an effect on Windows only.
 */
#include "data_cases/windows_paths.h"

#include "system/paths.h"

namespace golden_live::data_cases {
namespace {

std::optional<std::string> name_refused(std::string_view name) {
  if (is_windows_device_name(name))
    return "'" + std::string(name) + "' is a device name on Windows";
  // "." and ".." end in a dot too but are path steps, not names, so they pass.
  if (name.ends_with('.') && name != "." && name != "..") {
    return "'" + std::string(name) + "' ends in a dot, which Windows drops";
  }
  if (name.ends_with(' '))
    return "'" + std::string(name) + "' ends in a space, which Windows drops";
  for (const char c : name) {
    // The cast matters where char is signed: the bytes of non-ASCII UTF-8 would be negative there
    // and count as control characters.
    if (static_cast<unsigned char>(c) < 32 ||
        std::string_view("<>:\"|?*\\").find(c) != std::string_view::npos) {
      return "'" + std::string(name) + "' holds a character Windows forbids in names (<>:\"|?* " +
             "or a control character)";
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> windows_refuses(std::string_view path) {
  if (path.size() > kLongestCasePath) {
    return "the path is " + std::to_string(path.size()) + " bytes long; at most " +
           std::to_string(kLongestCasePath) +
           " fit beneath a sandbox home within Windows's MAX_PATH";
  }
  // Checks one name per turn: "a/b" gives `a`, then `b`. A trailing '/' leaves nothing and ends
  // the loop.
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    if (auto refused = name_refused(path.substr(0, slash))) return refused;
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return std::nullopt;
}

std::optional<std::string> sandbox_parent_too_long(const std::filesystem::path& parent) {
#ifdef _WIN32
  // As GetTempPathW gives it, with a separator at its end, which the
  // sandbox home's path does not repeat.
  std::wstring folder = parent.native();
  while (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
  // Counted in UTF-16 units, as the native path is wide. The limit is 259 - 1 - 100 - 1 - 48 =
  // 109, so 109 passes and 110 is refused.
  const std::size_t length = folder.size();
  if (length <= kLongestSandboxParent) return std::nullopt;
  return "the sandbox homes' folder " + path_to_utf8(folder) + " is " + std::to_string(length) +
         " characters long; at most " + std::to_string(kLongestSandboxParent) +
         " leave room within MAX_PATH for every case's paths (set TEMP, or TEST_TMPDIR, to a "
         "shorter one)";
#else
  (void)parent;
  return std::nullopt;
#endif
}

}  // namespace golden_live::data_cases
