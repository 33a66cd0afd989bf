#pragma once

#include <string_view>

#include "process/command.h"
#include "process/tool_run.h"

namespace golden_live {

/// Runs `command` as a step of the current case that must succeed. A start
/// error fails the case with "<start_failure>: <error>". A run that did not
/// end by itself fails the same way, saying why, with what the tool printed
/// so far: killed at its time limit, a stream held open by a process the
/// tool started, or the run stopped; so does a stream cut off at the output
/// limit: "<start_failure>: <stream> passed the capture limit of <N> bytes
/// (--max-output); the tool was cut off there". A sealed run's findings go
/// to the case: each path the tool wrote outside its sandbox fails it after
/// its own message, and what it left running is a note. Under --keep-failed
/// what the tool printed is first kept beside the case's sandbox home, with
/// the script that runs it again (`write_evidence`).
ToolRun run_or_fail(const Command& command, std::string_view start_failure);

}  // namespace golden_live
