#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "process/tool_run.h"

namespace golden_live {

/// Fails the case unless the run's actual exit code is `expected`, with the
/// report `check_eq(run.actual_exit_code(), expected, text)` gives, followed
/// by lines that show the cause: how the tool ended when a signal or a crash
/// ended it, and the tool's stderr (long stderr by its end).
void check_exit_code(const ToolRun& run, std::int32_t expected, std::string_view text = {});

/// The lines `check_exit_code` adds after the equality report, each
/// beginning with a line end.
std::string exit_cause_lines(const ToolRun& run);

/// How the run ended, when it did not simply exit: "the tool was ended by
/// signal 9 (SIGKILL)" on POSIX; on Windows what `windows_exit_status` says
/// of its exit code. None otherwise.
std::optional<std::string> abnormal_end(const ToolRun& run);

/// What a Windows exit code says when it is a status rather than a number
/// the tool chose: for the common crashes "the tool crashed: exception
/// 0xC0000005 (access violation)", for the common start failures "the tool
/// could not start: 0xC0000135 (a DLL it needs was not found)", and for any
/// other code of the form 0xC....... "the tool ended with status 0xC0000017",
/// always in hex. None for any other code. Portable, so every platform
/// tests it.
std::optional<std::string> windows_exit_status(std::int32_t exit_code);

}  // namespace golden_live
