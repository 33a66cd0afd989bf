// golden_live: the golden cases of `vesk live`, and those the project under
// test keeps as case files, handed to the harness with a word on which
// project and which tool they test.
#include "data_cases/case_folder.h"
#include "harness/main_entry.h"
#include "harness/registry.h"
#include "process/orphan_sweep.h"
#include "system/paths.h"
#include "system/tool_location.h"

int main(int argc, char** argv) {
  namespace gl = golden_live;
  gl::harness::ProgramEntry entry(argc, argv);
  // Ends, once the run is over, what the tools left running outside their
  // groups; made after the entry, which may have moved the run into a
  // process of its own.
  const gl::OrphanSweep orphans;
  const auto preamble_of = [](const gl::SuiteSettings& settings) {
    const gl::ToolChoice tool = gl::choose_tool(settings.project);
    return gl::harness::RunPreamble{
        .lines = {gl::tool_report_line(tool), gl::project_root_report_line(settings.project)},
        .warnings = {},
        .error = gl::tool_error(tool),
        .tool = tool.path,
        .project_root = gl::path_to_utf8(gl::project_root(settings.project))};
  };
  const auto case_files = [](const gl::SuiteSettings& settings,
                             const std::vector<gl::harness::TestCase>& given) {
    return gl::data_cases::read_case_folder(gl::project_root(settings.project), given);
  };
  return entry.run(gl::harness::registered_cases(), preamble_of, case_files);
}
