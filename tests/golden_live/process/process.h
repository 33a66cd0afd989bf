#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "process/captured_bytes.h"

namespace golden_live {

/// What to start: no shell is involved, each argument reaches the program as
/// one word. The child inherits this process's environment with
/// `environment_overrides` set or replaced, for the child only.
struct ProcessSetup {
  std::string program;                 ///< path of the executable, UTF-8
  std::vector<std::string> arguments;  ///< without the program name
  std::vector<std::pair<std::string, std::string>> environment_overrides;
  std::optional<std::filesystem::path> working_directory;  ///< none: ours
  /// None: wait for as long as it takes. Otherwise the child and what it
  /// started (its process group on POSIX, its job object on Windows) are
  /// killed once the limit has passed.
  std::optional<std::chrono::milliseconds> time_limit;
};

/// A child that ran to its end.
struct ProcessResult {
  /// None when a signal ended the child, or when a time-out killed it.
  /// Windows always reports a code for a child that ended by itself.
  std::optional<std::int32_t> exit_code;
  CapturedBytes stdout_bytes;
  CapturedBytes stderr_bytes;
  bool timed_out = false;  ///< killed because `time_limit` passed
};

/// The child could not be started or waited for; `description` names the
/// failing system call and the system's description of the error.
struct StartError {
  std::string description;
};

/// Starts the program with standard input a pipe that is closed at once (so
/// a reader sees end of input), reads stdout and stderr to their ends
/// concurrently, waits for the child and returns what it did.
std::variant<ProcessResult, StartError> run_process(const ProcessSetup& setup);

}  // namespace golden_live
