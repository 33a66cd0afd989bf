/*
 * Renders a run's captured output for people, decoding the raw bytes afresh on each call, or
 * giving just their sizes when memory ran out.
 */
#include "process/tool_run.h"

#include "text/utf8.h"

namespace golden_live {

std::string ToolRun::stdout_text() const { return decode_lossy(stdout_bytes); }
std::string ToolRun::stderr_text() const { return decode_lossy(stderr_bytes); }

// Reads only the sizes in `partial`, so the message stays short however much output was held.
std::string no_memory_for_output(const ToolRun& partial) {
  return "the suite ran out of memory holding what the tool printed (" +
         std::to_string(partial.stdout_bytes.size()) + " bytes of stdout and " +
         std::to_string(partial.stderr_bytes.size()) +
         " bytes of stderr read; --max-output bounds it), so the tool was killed with every "
         "process it started";
}

}  // namespace golden_live
