/*
 * Builds the text for an interrupt: one line that announces the stop the first time, or, when
 * repeated, a line with the homes left behind listed under it.
 */
#include "harness/interrupt_notice.h"

#include "system/paths.h"

namespace golden_live::harness {
namespace {

// One gives "1 sandbox", two give "2 sandboxes"; both callers deal with an empty list themselves.
std::string sandboxes(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " sandbox" : " sandboxes");
}

}  // namespace

std::string interrupt_notice(const Interrupt& interrupt, bool again,
                             const std::vector<std::filesystem::path>& homes) {
  std::string text = "golden_live: " + interrupt.name;
  if (!again) {
    text += ": stopping the run; ";
    text +=
        homes.empty() ? std::string("no sandbox to remove") : "removing " + sandboxes(homes.size());
    return text + " (interrupt again to exit at once)\n";
  }
  text += " again: exiting at once";
  if (homes.empty()) return text + "; no sandbox left\n";
  text += ", leaving " + sandboxes(homes.size()) + ":\n";
  for (const std::filesystem::path& home : homes) text += "  " + path_to_utf8(home) + "\n";
  return text;
}

}  // namespace golden_live::harness
