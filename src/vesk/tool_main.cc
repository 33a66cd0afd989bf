/*
 * Runs the tool once: gathers the home variables, working directory, current time and process
 * check into one environment, hands it to run_cli and returns that exit code, or 1 when the setup
 * fails or a standard exception escapes.
 */
#include "vesk/tool_main.h"

#include <chrono>
#include <exception>
#include <filesystem>
#include <iostream>
#include <system_error>

#include "vesk/cli.h"
#include "vesk/console.h"
#include "vesk/process_alive.h"

namespace vesk {

int tool_main(const std::vector<std::string>& args) {
  use_binary_output();
  try {
    std::error_code ec;
    ToolEnvironment env{
        home_variables_from_environment(),
        std::filesystem::current_path(ec),
        std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()),
        process_alive,
    };
    // Set by current_path above, which with this argument reports an error instead of throwing.
    if (ec) {
      std::cerr << "error: cannot determine the working directory: " << ec.message() << '\n';
      return 1;
    }
    const int code = run_cli(args, env, std::cout, std::cerr);
    std::cout.flush();
    return code;
  } catch (const std::exception& e) {
    // Last line of defence: a failure the commands did not foresee still ends cleanly.
    std::cerr << "error: unexpected failure: " << e.what() << '\n';
    return 1;
  }
}

}  // namespace vesk
