/*
 * Checks the patterns in a directory's golden text files and collects the errors as text instead
 * of stopping at the first. It lists the candidates, sorts them, then reads each one and checks
 * its body against the shared names plus those of the cases that opted the file in. A file takes
 * part when it opens with the marker or its name is a key of the map.
 */
#include "golden/pattern_files.h"

#include <algorithm>
#include <system_error>

#include "golden/case_patterns.h"
#include "system/file_system.h"
#include "system/paths.h"
#include "text/patterns.h"

namespace golden_live {
namespace {

bool is_text_golden_name(std::string_view name) {
  const auto ends_with = [&](std::string_view end) {
    return name.size() >= end.size() && name.substr(name.size() - end.size()) == end;
  };
  return ends_with(".stdout") || ends_with(".stderr");
}

}  // namespace

std::vector<std::string> pattern_file_errors(
    const std::filesystem::path& directory,
    const std::map<std::string, std::vector<std::string>>& opted_in,
    std::span<const std::string> shared_names) {
  std::vector<std::string> errors;
  std::error_code error;
  std::vector<std::filesystem::path> files;
  std::filesystem::directory_iterator entries(directory, error);
  // An error while listing ends the loop, but the files found up to then are still checked below.
  for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
    if (is_text_golden_name(path_to_utf8(entries->path().filename()))) {
      files.push_back(entries->path());
    }
  }
  // A folder that is not there holds no golden file to check.
  if (error && error != std::errc::no_such_file_or_directory) {
    errors.push_back(path_to_utf8(directory) +
                     ": cannot list the golden files: " + error.message());
  }
  // Directory order is unspecified; sorting keeps the order of the errors the same from run to
  // run.
  std::sort(files.begin(), files.end());
  for (const std::filesystem::path& path : files) {
    const auto case_names = opted_in.find(path_to_utf8(path.filename()));
    const common::Expected<std::string> bytes = read_file_bytes(path);
    if (!bytes) {
      // Without its bytes the marker cannot be seen, so an unreadable file is reported only when a
      // case is known to use it for patterns.
      if (case_names != opted_in.end()) {
        errors.push_back(path_to_utf8(path) + ": cannot read it: " + bytes.error());
      }
      continue;
    }
    const std::string_view marker = patterns_marker_of(*bytes);
    if (marker.empty() && case_names == opted_in.end()) continue;
    std::vector<std::string> names(shared_names.begin(), shared_names.end());
    if (case_names != opted_in.end()) {
      names.insert(names.end(), case_names->second.begin(), case_names->second.end());
    }
    const std::string_view body = std::string_view(*bytes).substr(marker.size());
    if (auto wrong = pattern_error(body, names, true)) {
      errors.push_back(path_to_utf8(path) + ":" +
                       std::to_string(wrong->line + (marker.empty() ? 0 : 1)) + ": " + wrong->what);
    }
  }
  return errors;
}

}  // namespace golden_live
