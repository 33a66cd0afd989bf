/*
 * Picks the folders a view covers in two steps: one function gathers candidates and reduces them
 * to sorted, unique real paths, the other drops those left out and those that another kept folder
 * already covers. The second compares paths part by part as they are written, so it relies on the
 * canonical form the first produces.
 */
#include "seal/shadowed_folders-posix.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <system_error>
#include <utility>

#include "system/unique_directory.h"

namespace golden_live {

namespace fs = std::filesystem;

std::vector<fs::path> folders_to_shadow(const std::vector<fs::path>& also) {
  std::vector<fs::path> candidates = also;
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    candidates.emplace_back(home);
  }
  if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr) {
    candidates.emplace_back(entry->pw_dir);
  }
  if (auto temporary = temporary_directory()) candidates.push_back(*temporary);
  candidates.emplace_back("/tmp");

  std::vector<fs::path> found;
  for (const fs::path& candidate : candidates) {
    std::error_code error;
    fs::path real = fs::canonical(candidate, error);
    // A candidate that does not exist makes canonical fail, and is skipped without an error.
    if (!error && real != real.root_path() && fs::is_directory(real, error)) {
      found.push_back(std::move(real));
    }
  }
  std::sort(found.begin(), found.end());
  // unique removes only equal neighbours, so the sort must come first.
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return found;
}

std::vector<fs::path> uncovered(const std::vector<fs::path>& folders,
                                const std::vector<fs::path>& left_out) {
  const auto device_of = [](const fs::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_dev : dev_t{0};
  };
  std::vector<std::pair<fs::path, dev_t>> kept;
  for (const fs::path& folder : folders) {
    if (std::find(left_out.begin(), left_out.end(), folder) == left_out.end()) {
      kept.emplace_back(folder, device_of(folder));
    }
  }
  std::vector<fs::path> shadowed;
  for (const auto& [path, device] : kept) {
    // The mismatch reaches the end of `other` only when all its parts lead `path`: /home/a covers
    // /home/a/tmp but not /home/ab. Only kept folders can cover, so one inside a left out folder
    // stays.
    const bool covered = std::any_of(kept.begin(), kept.end(), [&](const auto& other) {
      const auto [end, _] =
          std::mismatch(other.first.begin(), other.first.end(), path.begin(), path.end());
      return other.first != path && end == other.first.end() && other.second == device;
    });
    if (!covered) shadowed.push_back(path);
  }
  return shadowed;
}

}  // namespace golden_live
