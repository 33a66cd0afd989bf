#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vesk_test {

/// The result of one finished run of a program.
struct ToolRun {
  std::optional<int> exit_code;  // none when a signal ended the process
  std::string out;
  std::string err;
};

/// A program to run as a child: configure with arg/env/current_dir, then run(). The child gets
/// this process's environment plus the overrides, an empty stdin, and its own working folder;
/// nothing about this process changes.
class ToolCommand {
 public:
  explicit ToolCommand(std::filesystem::path program) : program_(std::move(program)) {}

  ToolCommand& arg(std::string value);
  ToolCommand& args(const std::vector<std::string>& values);
  ToolCommand& env(std::string name, std::string value);
  ToolCommand& current_dir(std::filesystem::path dir);

  /// Runs the program to its end and captures both streams. Throws std::runtime_error naming the
  /// failing system call when the program cannot be started or waited for.
  ToolRun run() const;

 private:
  std::filesystem::path program_;
  std::vector<std::string> args_;
  std::vector<std::pair<std::string, std::string>> env_;
  std::optional<std::filesystem::path> dir_;
};

}  // namespace vesk_test
