#include <string.h>

#include "golden/exit_check.h"

namespace golden_live {

std::optional<std::string> abnormal_end(const ToolRun& run) {
  if (run.end != RunEnd::signalled || !run.signal) return std::nullopt;
  // sigabbrev_np knows the name without the "SIG" prefix; null for a number
  // that names no signal.
  const char* name = ::sigabbrev_np(*run.signal);
  return "the tool was ended by signal " + std::to_string(*run.signal) +
         (name != nullptr ? std::string(" (SIG") + name + ")" : std::string());
}

}  // namespace golden_live
