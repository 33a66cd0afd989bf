#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "vesk/instance_record.h"
#include "vesk/qel_home.h"
#include "vesk/timestamp.h"

namespace vesk {

/// What a run of the tool takes from its surroundings, gathered once by main.
struct ToolEnvironment {
  HomeVariables home;
  std::filesystem::path working_dir;
  Instant now;
  ProcessProbe alive;
};

/// Runs `vesk <args...>` (args without the program name) and returns the exit code: 0 on
/// success and for --help, 1 when a command fails or refuses, 2 for a command line it cannot use.
int run_cli(const std::vector<std::string>& args, const ToolEnvironment& env, std::ostream& out,
            std::ostream& err);

}  // namespace vesk
