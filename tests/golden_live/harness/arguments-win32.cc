// clang-format off
#include "text/wide_text-win32.h"  // brings <windows.h>, which <shellapi.h> needs first
#include <shellapi.h>
// clang-format on

#include "harness/arguments.h"

namespace golden_live::harness {

std::vector<std::string> command_line_arguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr) {
    // Fall back to the narrow arguments, right for ASCII at least.
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
  }
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) args.push_back(wide_to_utf8_lossy(wide[i]));
  ::LocalFree(wide);
  return args;
}

}  // namespace golden_live::harness
