#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/expected.h"
#include "process/tool_run.h"
#include "seal/seal_plan.h"

namespace golden_live {

/// Called with what a stream of the child brings as it arrives (0: stdout,
/// 1: stderr), and once with no bytes when that stream has ended; on the
/// thread that reads the stream, never on two threads at once for one.
using LiveOutput = std::function<void(int stream, std::string_view bytes)>;

/// What to start, as `Command` prepares it: no shell is involved, each
/// argument reaches the program as one word. The child inherits this
/// process's environment with `environment_overrides` set or replaced, for
/// the child only.
struct ProcessSetup {
  std::string program;                 ///< path of the executable, UTF-8
  std::vector<std::string> arguments;  ///< without the program name
  /// Each variable at most once (`Command::env` keeps the last value given).
  std::vector<std::pair<std::string, std::string>> environment_overrides;
  std::optional<std::filesystem::path> working_directory;  ///< none: ours
  /// None: wait for as long as it takes. Otherwise the child and what it
  /// started are killed once the limit has passed.
  std::optional<std::chrono::milliseconds> time_limit;
  /// None: each stream is kept whole. Otherwise at most this many bytes of
  /// each; a stream that offers more is cut off there (`ToolRun`).
  std::optional<std::size_t> output_limit;
  /// Once stop is requested the child and what it started are killed at
  /// once, and the run returns what it had.
  std::stop_token stop;
  /// None: the child sees this program's file system and network. Linux,
  /// within a `SealedRun`: the child runs sealed by this plan.
  std::optional<SealPlan> seal;
  /// The child gets this program's own standard streams (a debugger the
  /// user works with): nothing is written to it, nothing it prints is
  /// captured, and its streams in the run are empty.
  bool shares_terminal = false;
  /// Sees the output as it comes, besides its capture (`--no-capture`).
  LiveOutput live_output;
};

/// How long the streams may stay open after the child has exited and what
/// it left in its group has been killed: only a process that left the group
/// can still hold them, and reading stops once this has passed.
inline constexpr std::chrono::milliseconds kHeldStreamGrace{2000};

/// At a time limit or a stop, the tool's group first gets SIGTERM, so that
/// the tool may clean up; what is still running this long after gets
/// SIGKILL. (On Windows the job object ends it at once.)
inline constexpr std::chrono::milliseconds kTerminateGrace{1000};

/// The platform half of `Command::run`, which is the one caller. Starts the
/// program with standard input a pipe that is closed at once (so a reader
/// sees end of input), reads stdout and stderr to their ends concurrently,
/// waits for the child and returns what it did; or a failure naming the
/// system call that kept it from starting or being waited for.
///
/// Every child is contained: on POSIX it leads a process group of its own,
/// on Windows it runs in a job object that kills what it holds when closed.
/// When the child has exited, whatever it left in that group or job is
/// killed before the run returns.
common::Expected<ToolRun> run_process(const ProcessSetup& setup);

}  // namespace golden_live
