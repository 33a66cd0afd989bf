#include <stdio.h>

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

}  // namespace golden_live
