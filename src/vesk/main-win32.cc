// Entry point of the stand-in vesk tool on Windows: wmain receives the
// arguments in UTF-16 as the C runtime splits them, whatever the ANSI code
// page could show, and they become UTF-8 here, once.
#include <iostream>
#include <string>
#include <vector>

#include "vesk/console.h"
#include "vesk/tool_main.h"
#include "vesk/wide_text-win32.h"

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    std::optional<std::string> arg = vesk::wide_to_utf8(argv[i]);
    if (!arg) {
      vesk::use_binary_output();
      std::cerr << "error: argument " << i << " is not valid Unicode\n";
      return 2;
    }
    args.push_back(std::move(*arg));
  }
  return vesk::tool_main(args);
}
