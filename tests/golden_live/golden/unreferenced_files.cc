/*
 * Lists the golden files in a directory that no case has read, by comparing file names with the
 * set the caller collected. The set has to be complete before the call, or files still to be read
 * are listed too.
 */
#include "golden/unreferenced_files.h"

#include <algorithm>
#include <string_view>
#include <system_error>

#include "system/paths.h"

namespace golden_live {
namespace {

bool ends_with(std::string_view text, std::string_view end) {
  // The size comparison comes first because the subtraction would wrap for a text shorter than
  // `end`.
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

bool is_golden_name(std::string_view name) {
  return ends_with(name, ".exitcode") || ends_with(name, ".stdout") ||
         ends_with(name, ".stderr") || ends_with(name, ".new");
}

}  // namespace

common::Expected<std::vector<std::string>> unreferenced_golden_files(
    const std::filesystem::path& directory, const std::set<std::string>& read) {
  std::error_code error;
  if (std::filesystem::symlink_status(directory, error).type() ==
      std::filesystem::file_type::not_found) {
    return std::vector<std::string>{};
  }
  std::vector<std::string> names;
  std::filesystem::directory_iterator entries(directory, error);
  for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
    const std::string name = path_to_utf8(entries->path().filename());
    // `read` holds bare file names with their stream, such as `a.stdout`; a full path in it would
    // match nothing.
    if (is_golden_name(name) && read.count(name) == 0) names.push_back(name);
  }
  if (error) {
    return common::Failure{"cannot read " + path_to_utf8(directory) + ": " + error.message()};
  }
  // Directory order is unspecified, so sorting keeps reports the same between runs.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace golden_live
