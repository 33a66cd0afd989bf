#pragma once

// The console report's status line as the test trees read it back: what a
// report holds without it, and how often it was drawn.
#include <cstddef>
#include <regex>
#include <string>
#include <string_view>

namespace test_support {

/// The erasure of the status line: from the cursor to the end of its line.
inline constexpr std::string_view kEraseLine = "\x1b[K";

/// One draw of the status line, which ends with a carriage return.
inline const std::regex& status_line_draw() {
  static const std::regex draw(R"(\[ [0-9]+/[0-9]+ \][^\r\n]*\r)");
  return draw;
}

/// `text` as the report would be without its status line: every draw and
/// every erasure taken out.
inline std::string without_status_line(std::string_view text) {
  std::string plain = std::regex_replace(std::string(text), status_line_draw(), "");
  for (std::size_t at; (at = plain.find(kEraseLine)) != std::string::npos;) {
    plain.erase(at, kEraseLine.size());
  }
  return plain;
}

/// How many times `text` draws the status line.
inline std::size_t status_line_draws(std::string_view text) {
  const std::string copy(text);
  return static_cast<std::size_t>(std::distance(
      std::sregex_iterator(copy.begin(), copy.end(), status_line_draw()), std::sregex_iterator()));
}

}  // namespace test_support
