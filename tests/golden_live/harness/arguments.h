#pragma once

#include <string>
#include <vector>

namespace golden_live::harness {

/// This program's command-line arguments as UTF-8, without the program name.
/// On Windows `argv` is in the ANSI code page, so the wide command line is
/// read instead.
std::vector<std::string> command_line_arguments(int argc, char** argv);

}  // namespace golden_live::harness
