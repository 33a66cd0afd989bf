#include "process/command.h"

#include <algorithm>
#include <utility>

#include "harness/case_context.h"
#include "harness/failure.h"
#include "system/environment.h"
#include "system/file_system.h"

namespace golden_live {

Command::Command(std::string program) { setup_.program = std::move(program); }

Command& Command::arg(std::string argument) {
  setup_.arguments.push_back(std::move(argument));
  return *this;
}

// The one place where a later override of a variable replaces an earlier
// one, for every caller and both platforms: the platform halves may then
// take the overrides as a set.
Command& Command::env(std::string name, std::string value) {
  auto& overrides = setup_.environment_overrides;
  const auto same = std::find_if(overrides.begin(), overrides.end(), [&](const auto& existing) {
    return same_variable_name(existing.first, name);
  });
  if (same != overrides.end()) {
    *same = {std::move(name), std::move(value)};
  } else {
    overrides.emplace_back(std::move(name), std::move(value));
  }
  return *this;
}

Command& Command::current_dir(std::filesystem::path directory) {
  setup_.working_directory = std::move(directory);
  return *this;
}

Command& Command::timeout(std::chrono::milliseconds limit) {
  setup_.time_limit = limit;
  return *this;
}

Command& Command::max_output(std::size_t bytes) {
  setup_.output_limit = bytes;
  return *this;
}

Command& Command::copy_output_to(std::filesystem::path directory) {
  output_copy_directory_ = std::move(directory);
  return *this;
}

common::Expected<ToolRun> Command::run() const { return run_process(setup_); }

namespace {

// Best effort: evidence that cannot be written is named in the case's
// report, but never turns the case's verdict.
void copy_output(const ToolRun& run, const std::filesystem::path& directory) {
  for (const auto& [name, bytes] : {std::pair{"stdout.actual", &run.stdout_bytes},
                                    std::pair{"stderr.actual", &run.stderr_bytes}}) {
    try {
      write_file_or_fail(directory / name, *bytes);
    } catch (const harness::Failure& failure) {
      harness::current_case().add_note("    " + failure.message());
    }
  }
}

}  // namespace

ToolRun run_or_fail(const Command& command, std::string_view start_failure) {
  common::Expected<ToolRun> run = command.run();
  if (!run) harness::fail(std::string(start_failure) + ": " + run.error());
  if (command.output_copy_directory()) copy_output(*run, *command.output_copy_directory());
  const std::optional<std::size_t>& limit = command.setup().output_limit;
  for (const auto& [stream, cut_off] :
       {std::pair{"stdout", run->stdout_cut_off}, std::pair{"stderr", run->stderr_cut_off}}) {
    if (cut_off) {
      harness::fail(std::string(start_failure) + ": " + stream + " passed the capture limit of " +
                    std::to_string(limit.value_or(0)) +
                    " bytes (--max-output); the tool was cut off there");
    }
  }
  return std::move(run).value();
}

}  // namespace golden_live
