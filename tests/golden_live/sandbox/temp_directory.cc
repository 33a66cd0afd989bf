#include "sandbox/temp_directory.h"

#include <string>
#include <variant>

#include "harness/failure.h"
#include "sandbox/remove_tree.h"
#include "system/unique_directory.h"

namespace golden_live {

TempDirectory& TempDirectory::operator=(TempDirectory&& other) noexcept {
  if (this != &other) {
    if (!path_.empty()) remove_tree(path_);
    path_ = std::exchange(other.path_, {});
  }
  return *this;
}

TempDirectory::~TempDirectory() {
  if (!path_.empty()) remove_tree(path_);
}

TempDirectory temp_directory_or_fail() {
  auto temp = temporary_directory();
  if (auto* why = std::get_if<std::string>(&temp)) harness::fail(*why);
  auto created = create_unique_directory(std::get<std::filesystem::path>(temp));
  if (auto* why = std::get_if<std::string>(&created)) harness::fail(*why);
  return TempDirectory(std::get<std::filesystem::path>(std::move(created)));
}

}  // namespace golden_live
