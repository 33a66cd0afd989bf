// golden_live: the golden cases of `vesk live`, and those the project under
// test keeps as case files, handed to the harness with a word on which
// project and which tool they test.
#include "data_cases/case_folder.h"
#include "harness/main_entry.h"
#include "harness/registry.h"
#include "system/tool_location.h"

int main(int argc, char** argv) {
  const auto preamble_of = [](const golden_live::harness::SuiteSettings& settings) {
    const golden_live::ToolChoice tool = golden_live::choose_tool(settings.project);
    return golden_live::harness::RunPreamble{
        .lines = {golden_live::tool_report_line(tool),
                  golden_live::project_root_report_line(settings.project)},
        .warnings = {},
        .error = golden_live::tool_error(tool)};
  };
  const auto case_files = [](const golden_live::harness::SuiteSettings& settings,
                             const std::vector<golden_live::harness::TestCase>& given) {
    return golden_live::data_cases::read_case_folder(golden_live::project_root(settings.project),
                                                     given);
  };
  return golden_live::harness::harness_main(argc, argv, golden_live::harness::registered_cases(),
                                            preamble_of, case_files);
}
