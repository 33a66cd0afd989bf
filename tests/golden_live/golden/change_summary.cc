/*
 * Builds the indented summary lines for a golden file that is written, each returned without a
 * line end. The line counts come from a diff of the old and new text made on each call.
 */
#include "golden/change_summary.h"

#include "text/line_diff.h"

namespace golden_live {

std::string exit_code_change(std::optional<std::int32_t> before, std::int32_t after) {
  return "  exit code " + (before ? std::to_string(*before) : std::string("(none)")) +
         " \u2192 " + std::to_string(after);
}

std::string stream_change(std::string_view stream, std::string_view before,
                          std::string_view after) {
  const LineChanges changes = line_changes(before, after);
  return "  " + std::string(stream) + " +" + std::to_string(changes.added) + " \u2212" +
         std::to_string(changes.removed) + " lines";
}

}  // namespace golden_live
