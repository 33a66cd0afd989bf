#include "process/command.h"

#include <algorithm>

#include "harness/failure.h"
#include "system/environment.h"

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

common::Expected<ToolRun> Command::run() const { return run_process(setup_); }

ToolRun run_or_fail(const Command& command, std::string_view start_failure) {
  common::Expected<ToolRun> run = command.run();
  if (!run) harness::fail(std::string(start_failure) + ": " + run.error());
  return std::move(run).value();
}

}  // namespace golden_live
