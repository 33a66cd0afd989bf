/*
 * Removes an owned directory when its owner is destroyed or assigned over, and makes new ones; an
 * empty path marks an object that owns nothing.
 */
#include "sandbox/temp_directory.h"

#include <iostream>
#include <optional>
#include <string>

#include "check/failure.h"
#include "sandbox/remove_tree.h"
#include "system/paths.h"
#include "system/unique_directory.h"

namespace golden_live {

TempDirectory& TempDirectory::operator=(TempDirectory&& other) noexcept {
  if (this != &other) {
    // Takes the current path and removes that directory at the closing brace, when path_ already
    // names the new one.
    TempDirectory old(std::move(*this));
    path_ = std::exchange(other.path_, {});
  }
  return *this;
}

TempDirectory::~TempDirectory() {
  if (path_.empty()) return;
  const std::optional<std::string> left = remove_tree(path_);
  if (!left) return;
  // An exception leaving the destructor would terminate the program.
  try {
    std::cerr << "warning: directory " << path_to_utf8(path_) << " was not removed: " << *left
              << '\n';
  } catch (...) {  // no memory left to say it in
  }
}

TempDirectory temp_directory_or_fail() {
  auto temp = temporary_directory();
  if (!temp) fail(temp.error());
  auto created = create_unique_directory(*temp);
  if (!created) fail(created.error());
  return TempDirectory(std::move(created).value());
}

}  // namespace golden_live
