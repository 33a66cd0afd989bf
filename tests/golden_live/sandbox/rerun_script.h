#pragma once

#include <string>
#include <string_view>

#include "process/process.h"

namespace golden_live {

/// The name of the script a kept sandbox holds beside stdout.actual.
inline constexpr std::string_view kRerunScriptName = "rerun.sh";

/// `text` as one word of a POSIX shell: in single quotes, each single quote
/// written as '\''. Every byte else stands for itself.
std::string shell_quoted(std::string_view text);

/// A POSIX sh script that runs `setup` by hand as a case ran it: into its
/// working directory, the variables the case set exported (the rest of the
/// environment is the shell's own, as the tool's came from golden_live's),
/// then the program with its arguments, standard input empty. `case_name`
/// names the case in its first comment.
std::string rerun_script(const ProcessSetup& setup, std::string_view case_name);

}  // namespace golden_live
