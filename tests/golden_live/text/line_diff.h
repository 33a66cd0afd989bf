#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace golden_live {

/// A unified line diff from `expected` to `actual` ('-' lines only in
/// expected, '+' lines only in actual, three lines of context), for failure
/// reports: a header line, then the hunks, each line indented by two spaces
/// and joined by '\n'. Every text line is written quoted and escaped, its
/// line end included, so that a CR, a tab, a trailing space or a missing
/// last line end is visible. Long lines are cut and a long diff ends early,
/// each with a note of what was left out.
///
/// Empty when a line diff would not help: either side is not valid UTF-8,
/// or neither spans more than one line.
std::string line_diff(std::string_view expected, std::string_view actual);

/// How many lines a change from `before` to `after` adds and removes, each
/// line with its line end (a last line without one counts): what `line_diff`
/// marks '+' and '-', for any bytes and any length.
struct LineChanges {
  std::size_t added = 0;
  std::size_t removed = 0;
};
LineChanges line_changes(std::string_view before, std::string_view after);

}  // namespace golden_live
