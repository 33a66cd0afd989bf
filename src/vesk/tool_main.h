#pragma once

#include <string>
#include <vector>

namespace vesk {

/// The whole tool: gathers its surroundings, runs `vesk <args...>` (args
/// without the program name, UTF-8) and returns the exit code. Called by
/// the platform's entry point once the arguments are UTF-8.
int tool_main(const std::vector<std::string>& args);

}  // namespace vesk
