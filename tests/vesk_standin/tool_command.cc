// Runs the stand-in through the suite's own process runner, so these tests
// start the tool exactly as golden_live does.
#include "tool_command.h"

#include <stdexcept>
#include <variant>

#include "process/process.h"
#include "system/paths.h"

namespace vesk_test {

ToolCommand& ToolCommand::arg(std::string value) {
  args_.push_back(std::move(value));
  return *this;
}

ToolCommand& ToolCommand::args(const std::vector<std::string>& values) {
  args_.insert(args_.end(), values.begin(), values.end());
  return *this;
}

ToolCommand& ToolCommand::env(std::string name, std::string value) {
  env_.emplace_back(std::move(name), std::move(value));
  return *this;
}

ToolCommand& ToolCommand::current_dir(std::filesystem::path dir) {
  dir_ = std::move(dir);
  return *this;
}

ToolRun ToolCommand::run() const {
  golden_live::ProcessSetup setup;
  setup.program = golden_live::path_to_utf8(program_);
  setup.arguments = args_;
  // The overrides are handed over as name and value pairs in the order of the env() calls.
  setup.environment_overrides = env_;
  setup.working_directory = dir_;
  // The outcome holds either a StartError or a ProcessResult. A failed start becomes an exception,
  // while a program that ran and exited with a non-zero code is an ordinary result for the caller
  // to check.
  auto outcome = golden_live::run_process(setup);
  if (const auto* error = std::get_if<golden_live::StartError>(&outcome)) {
    throw std::runtime_error(error->description);
  }
  // With StartError ruled out above, this get finds the result; on any other alternative it would
  // throw std::bad_variant_access.
  auto& result = std::get<golden_live::ProcessResult>(outcome);
  return ToolRun{result.exit_code, std::string(result.stdout_bytes),
                 std::string(result.stderr_bytes)};
}

}  // namespace vesk_test
