/*
 * Judges how a run ended from its exit code alone.
 */
#include "golden/exit_check.h"

namespace golden_live {

std::optional<std::string> abnormal_end(const ToolRun& run) {
  if (!run.exit_code) return std::nullopt;
  return windows_exit_status(*run.exit_code);
}

}  // namespace golden_live
