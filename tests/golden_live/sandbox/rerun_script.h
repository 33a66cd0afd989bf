#pragma once

#include <string>
#include <string_view>

#include "process/process.h"

namespace golden_live {

/// The name of the script a kept sandbox holds beside stdout.actual.
inline constexpr std::string_view kRerunScriptName = "rerun.sh";
/// Its twin for cmd.exe, which stock Windows has where it has no sh.
inline constexpr std::string_view kRerunCmdName = "rerun.cmd";
/// The one the report names on this system.
#ifdef _WIN32
inline constexpr std::string_view kNativeRerunName = kRerunCmdName;
#else
inline constexpr std::string_view kNativeRerunName = kRerunScriptName;
#endif

/// `text` as one word of a POSIX shell: in single quotes, each single quote
/// written as '\''. Every byte else stands for itself.
std::string shell_quoted(std::string_view text);

/// A POSIX sh script that runs `setup` by hand as a case ran it: into its
/// working directory, the variables the case set exported (the rest of the
/// environment is the shell's own, as the tool's came from golden_live's),
/// then the program with its arguments, standard input empty. `case_name`
/// names the case in its first comment.
std::string rerun_script(const ProcessSetup& setup, std::string_view case_name);

/// `line` as cmd.exe must read it from a batch file to pass it on
/// unchanged: each % doubled, and outside cmd's quotes (which each " turns
/// on or off, escaped or not) each of ^&|<>() after a caret.
std::string cmd_escaped(std::string_view line);

/// The same run as `rerun_script`, as a cmd.exe batch file: the working
/// directory, each variable the case set, then the command line
/// CreateProcessW was given (`windows_command_line`), input from NUL, and
/// the tool's exit code as the script's. A variable or argument that cmd
/// cannot pass on (a line break in it, a name with '=') is named in a
/// comment, and the script then refuses to run (exit code 125).
std::string rerun_cmd_script(const ProcessSetup& setup, std::string_view case_name);

}  // namespace golden_live
