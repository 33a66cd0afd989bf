/*
 * Sweeps a parent folder for sandbox directories whose owning process has ended and deletes them.
 * sandbox_prefix writes the owner's process id into a name and owner_of reads it back, so the two
 * must agree on the format. The sweep collects the names first, then tests each for owner,
 * process, directory and evidence before remove_tree runs, and tallies the outcome in the
 * AbandonedSweep it returns.
 */
#include "sandbox/abandoned_sandboxes.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "sandbox/kept_evidence.h"
#include "sandbox/remove_tree.h"
#include "system/paths.h"
#include "system/process_alive.h"

namespace golden_live {
namespace {

constexpr std::string_view kStart = "golden_live-";

// The owner named by a sandbox's name, "golden_live-<owner>-<random>"; 0
// for any other name.
int owner_of(std::string_view name) {
  if (name.substr(0, kStart.size()) != kStart) return 0;
  name.remove_prefix(kStart.size());
  int owner = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), owner);
  // The end test must come before *end is read, since the view may stop there.
  // "golden_live-421-x7" gives 421; "golden_live-421" has no dash after its number and gives 0.
  if (error != std::errc() || end == name.data() || end == name.data() + name.size() ||
      *end != '-') {
    return 0;
  }
  return owner;
}

// A directory itself (not a link to one), and on POSIX this user's.
bool own_directory(const std::filesystem::path& path) {
#ifdef _WIN32
  std::error_code error;
  return std::filesystem::symlink_status(path, error).type() ==
         std::filesystem::file_type::directory;
#else
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
         status.st_uid == ::getuid();
#endif
}

}  // namespace

std::string sandbox_prefix(int owner) { return std::string(kStart) + std::to_string(owner) + '-'; }

AbandonedSweep remove_abandoned_sandboxes(const std::filesystem::path& parent) {
  std::vector<std::string> names;
  std::error_code error;
  // With the error code passed, a parent that cannot be opened yields no entries, and so an empty
  // sweep.
  for (const auto& entry : std::filesystem::directory_iterator(parent, error)) {
    names.push_back(entry.path().filename().string());
  }
  // A sandbox kept on purpose (--keep-failed) has its evidence folder beside
  // it: both are the developer's to remove.
  const auto kept = [&](const std::string& name) {
    const std::string prefix = evidence_prefix(name);
    return is_evidence_name(name) ||
           std::any_of(names.begin(), names.end(),
                       [&](const std::string& other) { return other.starts_with(prefix); });
  };
  AbandonedSweep sweep;
  for (const std::string& name : names) {
    const int owner = owner_of(name);
    const std::filesystem::path path = parent / name;
    // from_chars accepts a minus sign, so "golden_live--5-x" yields -5; testing the owner first
    // keeps zero and negative numbers from process_alive.
    if (owner <= 0 || process_alive(owner) || !own_directory(path) || kept(name)) continue;
    const std::optional<std::string> left = remove_tree(path);
    if (!left) {
      ++sweep.removed;
    } else if (sweep.first_left.empty()) {
      sweep.first_left = path_to_utf8(path) + ": " + *left;
    } else {
      ++sweep.more_left;
    }
  }
  return sweep;
}

}  // namespace golden_live
