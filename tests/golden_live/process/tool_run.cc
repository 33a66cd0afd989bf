/*
 * Decodes the captured streams afresh on each call, leaving the stored bytes unchanged.
 */
#include "process/tool_run.h"

#include "text/utf8.h"

namespace golden_live {

std::string ToolRun::stdout_text() const { return decode_lossy(stdout_bytes); }
std::string ToolRun::stderr_text() const { return decode_lossy(stderr_bytes); }

}  // namespace golden_live
