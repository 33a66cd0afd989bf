#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <variant>

#include "process/process.h"
#include "process/tool_run.h"

namespace golden_live {

/// A prepared run of one program: configure, then `run` once.
class Command {
 public:
  explicit Command(std::string program);

  /// Appends one argument, passed as one word with no shell in between.
  Command& arg(std::string argument);
  /// Sets or replaces an environment variable, for the child only.
  Command& env(std::string name, std::string value);
  /// Runs the child in `directory` instead of this program's own.
  Command& current_dir(std::filesystem::path directory);

  /// Starts the program, waits for it with no time limit, and returns the
  /// run or why it could not be started or waited for.
  std::variant<ToolRun, StartError> run() const;

  const ProcessSetup& setup() const { return setup_; }

 private:
  ProcessSetup setup_;
};

/// `Command::run`, with a start error turned into the case's failure:
/// "<start_failure>: <error>".
ToolRun run_or_fail(const Command& command, std::string_view start_failure);

}  // namespace golden_live
