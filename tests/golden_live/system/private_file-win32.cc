#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <sys/stat.h>

#include <string>

#include "system/private_file.h"

namespace golden_live {

PrivateFile open_private_file(const std::filesystem::path& path, const char* mode) {
  // "N" makes the handle not inheritable; the wide call keeps any name.
  std::wstring wide_mode;
  for (const char* c = mode; *c != '\0'; ++c) wide_mode += static_cast<wchar_t>(*c);
  wide_mode += L'N';
  return PrivateFile(::_wfopen(path.c_str(), wide_mode.c_str()));
}

PrivateFile create_private_file(const std::filesystem::path& path) {
  // _O_EXCL fails on any existing name, a link's included.
  const int fd = ::_wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                          _S_IREAD | _S_IWRITE);
  if (fd < 0) return PrivateFile();
  std::FILE* file = ::_wfdopen(fd, L"wb");
  if (file == nullptr) ::_close(fd);
  return PrivateFile(file);
}

}  // namespace golden_live
