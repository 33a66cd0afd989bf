/*
 * Builds up the setup of one child process call by call and hands it to run_process. Each setter
 * writes into the command and returns it, so calls chain. Arguments add up in call order, while a
 * repeated limit, directory or seal replaces the earlier one.
 */
#include "process/command.h"

#include <algorithm>
#include <utility>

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
  // A replaced entry keeps its place in the list; a new name goes to the end.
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

Command& Command::stop_on(std::stop_token token) {
  setup_.stop = std::move(token);
  return *this;
}

Command& Command::run_under(std::vector<std::string> words) {
  run_under_ = std::move(words);
  return *this;
}

Command& Command::live_output(LiveOutput live) {
  setup_.live_output = std::move(live);
  return *this;
}

Command& Command::share_terminal() {
  setup_.shares_terminal = true;
  return *this;
}

// Without a wrapper the setup is passed on as it stands. Otherwise a copy is rearranged, so this
// command stays unchanged: with run_under {"gdb", "--args"}, program "tool" and argument "live",
// the child is gdb with arguments --args, tool, live. The limits, environment and directory then
// apply to the wrapper.
common::Expected<ToolRun> Command::run() const {
  if (run_under_.empty()) return run_process(setup_);
  ProcessSetup under = setup_;
  under.program = run_under_.front();
  under.arguments.assign(run_under_.begin() + 1, run_under_.end());
  under.arguments.push_back(setup_.program);
  under.arguments.insert(under.arguments.end(), setup_.arguments.begin(), setup_.arguments.end());
  return run_process(under);
}

Command& Command::seal(SealPlan plan) {
  setup_.seal = std::move(plan);
  return *this;
}

}  // namespace golden_live
