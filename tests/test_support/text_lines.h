#pragma once

// A report read back line by line, as the test trees compare it.
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

/// The lines of `text` without their line feeds; a last line without one
/// counts too.
inline std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  std::istringstream in{std::string(text)};
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace test_support
