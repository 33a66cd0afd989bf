// Entry point of the stand-in vesk tool; everything else lives in vesk_lib.
#include <chrono>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "cli.h"
#include "console.h"
#include "process_alive.h"

int main(int argc, char** argv) {
  vesk::use_binary_output();
  try {
    std::error_code ec;
    vesk::ToolEnvironment env{
        vesk::home_variables_from_environment(),
        std::filesystem::current_path(ec),
        std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()),
        vesk::process_alive,
    };
    if (ec) {
      std::cerr << "error: cannot determine the working directory: " << ec.message() << '\n';
      return 1;
    }
    const std::vector<std::string> args(argv + 1, argv + argc);
    const int code = vesk::run_cli(args, env, std::cout, std::cerr);
    std::cout.flush();
    return code;
  } catch (const std::exception& e) {
    // Last line of defence: a failure the commands did not foresee still ends cleanly.
    std::cerr << "error: unexpected failure: " << e.what() << '\n';
    return 1;
  }
}
