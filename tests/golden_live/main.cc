// golden_live: the golden cases of `vesk live`, handed to the harness with a
// word on which tool they test.
#include "harness/main_entry.h"
#include "harness/registry.h"
#include "system/tool_location.h"

int main(int argc, char** argv) {
  const golden_live::ToolChoice tool = golden_live::choose_tool();
  golden_live::harness::RunPreamble preamble{{golden_live::tool_report_line(tool)}, {}};
  if (auto warning = golden_live::tool_warning(tool)) preamble.warnings.push_back(*warning);
  return golden_live::harness::harness_main(argc, argv, golden_live::harness::registered_cases(),
                                            preamble);
}
