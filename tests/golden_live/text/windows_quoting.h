#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace golden_live {

/// `argument` as one word of a Windows command line, so that the Microsoft
/// C runtime's argv parsing (which CommandLineToArgvW shares) gives it back
/// unchanged: bare when it holds no blank and no quote, else quoted, each
/// backslash before a quote (or before the closing one) doubled and each
/// quote escaped. UTF-8 in, UTF-8 out: every character the rule looks at is
/// ASCII.
std::string windows_quoted(std::string_view argument);

/// The command line CreateProcessW is given for `program` and `arguments`:
/// the program (argv[0], which the runtime reads by a simpler rule, in
/// plain quotes, since a Windows path cannot hold one) and each argument
/// quoted by `windows_quoted`, a space between each.
std::string windows_command_line(std::string_view program,
                                 const std::vector<std::string>& arguments);

}  // namespace golden_live
