/*
 * Copies the arguments after the program name; an argc of 0 gives an empty range.
 */
#include <algorithm>

#include "harness/arguments.h"

namespace golden_live::harness {

std::vector<std::string> command_line_arguments(int argc, char** argv) {
  return std::vector<std::string>(argv + std::min(argc, 1), argv + argc);
}

}  // namespace golden_live::harness
