#pragma once

#include <chrono>
#include <concepts>
#include <cstddef>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <ranges>
#include <string>
#include <string_view>

#include "common/expected.h"
#include "process/process.h"
#include "process/tool_run.h"

namespace golden_live {

/// A prepared run of one program, the one way this repository starts a
/// child: configure, then `run`.
class Command {
 public:
  explicit Command(std::string program);

  /// Appends one argument, passed as one word with no shell in between.
  Command& arg(std::string argument);
  /// Appends each of `arguments` as by `arg`, in order.
  template <std::ranges::input_range Arguments>
  requires std::convertible_to<std::ranges::range_reference_t<Arguments>, std::string_view> Command&
  args(const Arguments& arguments) {
    for (std::string_view argument : arguments) arg(std::string(argument));
    return *this;
  }
  Command& args(std::initializer_list<std::string_view> arguments) {
    return args<std::initializer_list<std::string_view>>(arguments);
  }
  /// Sets an environment variable for the child only. Setting one again
  /// replaces its value: the later one wins (on Windows, whatever the case
  /// of its name, as the system itself compares names).
  Command& env(std::string name, std::string value);
  /// Runs the child in `directory` instead of this program's own.
  Command& current_dir(std::filesystem::path directory);
  /// Kills the child, and what it started, once `limit` has passed; the run
  /// then ends `RunEnd::timed_out`. Without it the run waits as long as it takes.
  Command& timeout(std::chrono::milliseconds limit);
  /// Keeps at most `bytes` of each stream; a stream that offers more is cut
  /// off there, and the run says so (`StreamEnd::cut_off`). Without it
  /// each stream is kept whole.
  Command& max_output(std::size_t bytes);
  /// Runs the child sealed by `plan` (Linux, within a `SealedRun`): the run
  /// then says what it wrote outside and how many processes it left running.
  Command& seal(SealPlan plan);
  /// Kills the child, and what it started, as soon as stop is requested on
  /// `token`; the run then says `stopped`.
  Command& stop_on(std::stop_token token);
  /// Starts `words` (a debugger or a tracer and its arguments; the first
  /// is the program) with the program and its arguments after them.
  Command& run_under(std::vector<std::string> words);
  /// Gives the child this program's own standard streams (see
  /// `ProcessSetup::shares_terminal`).
  Command& share_terminal();
  /// Hands what the child prints to `live` as it comes, besides capturing it.
  Command& live_output(LiveOutput live);

  /// Starts the program, waits for it, and returns the run, or a failure
  /// naming the system call that kept it from starting or being waited for.
  common::Expected<ToolRun> run() const;

  /// What `run` will start, for tests of how commands are prepared.
  const ProcessSetup& setup() const { return setup_; }

 private:
  ProcessSetup setup_;
  std::vector<std::string> run_under_;
};

}  // namespace golden_live
