/*
 * Lists a folder in one pass of readdir, keeping names as raw bytes and returning no partial list
 * when reading fails.
 */
#include <dirent.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "system/folder_names.h"

namespace golden_live {

common::Expected<std::vector<std::filesystem::path::string_type>> folder_names(
    const std::filesystem::path& folder) {
  DIR* listing = ::opendir(folder.c_str());
  if (listing == nullptr) return common::Failure{std::generic_category().message(errno)};
  std::vector<std::filesystem::path::string_type> names;
  // readdir returns null both at the end and on failure; only errno, cleared beforehand, tells
  // them apart.
  errno = 0;
  while (const dirent* entry = ::readdir(listing)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
      names.emplace_back(entry->d_name);
    }
  }
  // Saved first, as closedir may change errno.
  const int error = errno;
  ::closedir(listing);
  if (error != 0) return common::Failure{std::generic_category().message(error)};
  return names;
}

}  // namespace golden_live
