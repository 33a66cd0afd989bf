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
/// signal 9 (SIGKILL)" on POSIX; on Windows, for the common crashes, "the tool
/// crashed: exception 0xC0000005 (access violation)". None otherwise.
std::optional<std::string> abnormal_end(const ToolRun& run);

}  // namespace golden_live
