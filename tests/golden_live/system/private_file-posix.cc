#include <string>

#include "system/private_file.h"

namespace golden_live {

PrivateFile open_private_file(const std::filesystem::path& path, const char* mode) {
  // "e" opens with O_CLOEXEC, atomically: setting FD_CLOEXEC afterwards
  // would leave a moment in which another thread's spawn inherits the file.
  return PrivateFile(std::fopen(path.c_str(), (std::string(mode) + 'e').c_str()));
}

PrivateFile create_private_file(const std::filesystem::path& path) {
  // "x" is O_EXCL: with O_CREAT, a link in the name's place is never followed.
  return PrivateFile(std::fopen(path.c_str(), "wbxe"));
}

}  // namespace golden_live
