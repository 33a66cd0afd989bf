#include "harness/main_entry.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "data_cases/windows_paths.h"
#include "harness/arguments.h"
#include "harness/interrupt_notice.h"
#include "harness/interrupt_watch.h"
#include "harness/options.h"
#include "harness/report_stream.h"
#include "harness/review_command.h"
#include "harness/writable_folders.h"
#include "sandbox/run_registry.h"
#include "system/descriptor_table.h"
#include "system/environment.h"
#include "system/error_dialogs.h"
#include "system/paths.h"
#include "system/terminal.h"
#include "system/tool_location.h"
#include "system/tool_reach.h"
#include "system/unique_directory.h"

namespace golden_live::harness {
namespace {

// Sandboxes of killed runs are cleared first, since a sealed program could
// not tell whose runs still run. A command line that runs no tool (a
// listing, help, an error) is read again, and answered, unsealed.
RunStart start_run(const std::vector<std::string>& args, const EnvironmentLookup& variable) {
  if (!std::holds_alternative<std::monostate>(review_command(args))) return {};
  ParsedOptions parsed = parse_options(args);
  auto* options = std::get_if<Options>(&parsed);
  if (options == nullptr || options->list || options->list_families ||
      apply_ci_environment(*options, variable) || missing_project_root(options->settings.project)) {
    return {};
  }
  RunStart start;
  // Room for every descriptor the run's threads hold at once (pipes, and
  // sealed, views and networks), made while there is no thread.
  const std::size_t threads = options->threads.value_or(default_threads());
  reserve_descriptor_table(std::max<std::size_t>(1024, threads * 32));
  std::filesystem::path parent = options->settings.sandbox_parent;
  if (parent.empty()) {
    if (auto temporary = temporary_directory()) parent = *temporary;
  }
  if (!parent.empty()) {
    // The caller's process id names the run's sandboxes, sealed or not.
    SweptStart swept = sweep_and_register(parent, static_cast<int>(current_process_id()));
    start.abandoned_sandboxes = std::move(swept.sweep);
    start.registration = std::move(swept.registration);
  }
  std::error_code no_absolute;
  const std::filesystem::path absolute_parent = std::filesystem::absolute(parent, no_absolute);
  if (auto refused = data_cases::sandbox_parent_too_long(no_absolute ? parent : absolute_parent)) {
    start.sandbox_parent_refused = std::move(*refused);
    return start;
  }
  // Refused folders are said by the run itself, which then ends at once.
  auto writable = writable_folders(*options, variable);
  if (std::holds_alternative<UsageError>(writable)) return start;
  SealRequest request;
  request.mode = options->seal;
  request.also_shadowed = {project_root(options->settings.project)};
  request.writable = std::get<std::vector<std::filesystem::path>>(std::move(writable));
  request.share_network = options->share_network;
  request.threads = threads;
  start.seal = SealedRun::enter(request);
  return start;
}

// Before any tool starts: each inherits the error mode, and none may find
// this program within its reach. Returns the arguments.
std::vector<std::string> arguments_before_any_tool(int argc, char** argv) {
  disable_error_dialogs();
  keep_out_of_tools_reach();
  return command_line_arguments(argc, argv);
}

}  // namespace

ProgramEntry::ProgramEntry(int argc, char** argv)
    : args_(arguments_before_any_tool(argc, argv)),
      variable_([](const char* name) { return read_raw_environment_variable(name); }),
      stream_error_(prepare_report_stream()),
      // A run whose report cannot be written starts nothing.
      start_(stream_error_.empty() ? start_run(args_, variable_) : RunStart{}),
      notice_erases_line_(stderr_shows_colour() && variable_("TERM") != "dumb"),
      watch_([this](Interrupt interrupt) { on_interrupt(std::move(interrupt)); }) {}

ProgramEntry::~ProgramEntry() {
  if (!exit_code_) return;
  // Before the caller is released, so that a run started right after this
  // one never takes this one for killed.
  if (live_sandboxes_.any_left_behind()) {
    start_.registration.keep();
  } else {
    start_.registration.end();
  }
  start_.seal.release_caller(*exit_code_);
}

void ProgramEntry::on_interrupt(Interrupt interrupt) {
  const bool again = interrupts_++ > 0;
  // Through C's stdio, whose streams lock themselves: the report's own
  // writes may be under way on other threads.
  if (notice_erases_line_) std::fputs("\r\x1b[K", stderr);
  std::fputs(interrupt_notice(interrupt, again, live_sandboxes_.homes()).c_str(), stderr);
  std::fflush(stderr);
  if (!again) {
    stop_.interrupt(std::move(interrupt));
    return;
  }
  // What the report holds so far goes out; the sandboxes stay as they are.
  std::fflush(stdout);
  std::_Exit(128 + interrupt.signal);
}

int ProgramEntry::run(const std::vector<TestCase>& cases, const PreambleSource& preamble,
                      const CaseSource& added_cases) {
  if (!stream_error_.empty()) {
    std::cerr << "golden_live: " << stream_error_ << '\n' << std::flush;
    return kReportUnwritable;
  }
  // Before any case: no case could make the paths it names.
  if (!start_.sandbox_parent_refused.empty()) {
    std::cerr << "golden_live: " << start_.sandbox_parent_refused << '\n' << std::flush;
    return UsageError{}.exit_code;
  }
  Surroundings surroundings;
  surroundings.variable = variable_;
  surroundings.out_reads_escapes = stdout_shows_colour();
  surroundings.out_columns = stdout_columns;
  surroundings.seal = &start_.seal;
  surroundings.abandoned_sandboxes = start_.abandoned_sandboxes;
  surroundings.live_sandboxes = &live_sandboxes_;
  surroundings.input = &std::cin;
  surroundings.input_is_terminal = stdin_is_terminal();
  const std::optional<std::string> state = variable_("GOLDEN_LIVE_STATE_DIR");
  surroundings.state_folder = state && !state->empty()
                                  ? std::filesystem::absolute(path_from_utf8(*state))
                                  : built_state_folder();
  exit_code_ =
      harness_main(args_, cases, std::cout, std::cerr, stop_, preamble, surroundings, added_cases);
  return *exit_code_;
}

}  // namespace golden_live::harness
