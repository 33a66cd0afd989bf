#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "system/unique_directory.h"

namespace golden_live {

std::variant<std::filesystem::path, std::string> create_unique_directory(
    const std::filesystem::path& parent) {
  // mkdtemp picks a random name, retries on collision, and makes it 0700.
  std::string name = (parent / "golden_live-XXXXXX").string();
  if (::mkdtemp(name.data()) == nullptr) {
    const int error = errno;
    return "cannot create a directory in " + parent.string() + ": " +
           std::generic_category().message(error);
  }
  return std::filesystem::path(std::move(name));
}

}  // namespace golden_live
