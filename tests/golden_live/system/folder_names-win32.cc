/*
 * Lists a folder through the standard directory iterator, keeping names in their native wide form.
 */
#include <system_error>

#include "system/folder_names.h"

namespace golden_live {

common::Expected<std::vector<std::filesystem::path::string_type>> folder_names(
    const std::filesystem::path& folder) {
  std::vector<std::filesystem::path::string_type> names;
  std::error_code error;
  std::filesystem::directory_iterator entries(folder, error);
  // A failed increment also leaves the iterator at its end, so only `error` tells a broken listing
  // from a complete one.
  for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
    names.push_back(entries->path().filename().native());
  }
  if (error) return common::Failure{error.message()};
  return names;
}

}  // namespace golden_live
