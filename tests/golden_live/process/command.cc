#include "process/command.h"

#include "harness/failure.h"

namespace golden_live {

Command::Command(std::string program) { setup_.program = std::move(program); }

Command& Command::arg(std::string argument) {
  setup_.arguments.push_back(std::move(argument));
  return *this;
}

Command& Command::env(std::string name, std::string value) {
  for (auto& [existing, old_value] : setup_.environment_overrides) {
    if (existing == name) {
      old_value = std::move(value);
      return *this;
    }
  }
  setup_.environment_overrides.emplace_back(std::move(name), std::move(value));
  return *this;
}

Command& Command::current_dir(std::filesystem::path directory) {
  setup_.working_directory = std::move(directory);
  return *this;
}

std::variant<ToolRun, StartError> Command::run() const {
  auto outcome = run_process(setup_);
  if (auto* error = std::get_if<StartError>(&outcome)) return std::move(*error);
  auto& process = std::get<ProcessResult>(outcome);
  return ToolRun{process.exit_code, std::move(process.stdout_bytes),
                 std::move(process.stderr_bytes)};
}

ToolRun run_or_fail(const Command& command, std::string_view start_failure) {
  auto outcome = command.run();
  if (auto* error = std::get_if<StartError>(&outcome)) {
    harness::fail(std::string(start_failure) + ": " + error->description);
  }
  return std::move(std::get<ToolRun>(outcome));
}

}  // namespace golden_live
