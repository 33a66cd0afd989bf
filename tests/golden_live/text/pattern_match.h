#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "text/patterns.h"

namespace golden_live {

/// A text with patterns made ready for one case's values, which must
/// outlive it. A name it does not know (the suite checks names before any
/// case runs) stands for itself.
class CompiledPattern {
 public:
  CompiledPattern(std::string_view text, const PatternValues& values);

  /// Whether the pattern holds anything but literal text.
  bool has_patterns() const { return has_patterns_; }
  /// Whether `line` is what the pattern stands for, all of it.
  bool matches(std::string_view line) const;
  /// Whether some part of `text` is what the pattern stands for; `[..]`
  /// and names never reach past a line end.
  bool found_in(std::string_view text) const;

 private:
  enum class Kind { literal, any_text, now, redaction };
  struct Token {
    Kind kind;
    std::string text;
    const std::regex* regex = nullptr;
  };
  bool match_from(std::size_t token, std::size_t at, std::string_view text, bool whole,
                  std::unordered_set<std::size_t>& failed) const;

  std::vector<Token> tokens_;
  std::string earliest_;
  std::string latest_;
  bool has_patterns_ = false;
};

/// Where a text first failed to match a golden text with patterns: the
/// golden line (from 1; none past its last line) and the tool's line
/// there (from 1; none past the output's end). `line_end`: every line
/// matched, but one text ends its last line with a line end and the other
/// does not.
struct PatternMismatch {
  bool line_end = false;
  std::size_t golden_line = 0;
  std::optional<std::string> golden_text;
  std::size_t actual_line = 0;
  std::optional<std::string> actual_text;
};

/// None when `actual` matches `golden` line by line (a `...` line any
/// number of whole lines, the last line end as in `golden`); else where
/// the match first failed.
std::optional<PatternMismatch> pattern_mismatch(std::string_view golden, std::string_view actual,
                                                const PatternValues& values);

/// The lines a failure adds after its message for `mismatch` of the
/// golden text `golden_name` (a file, or a case file's key), whose first
/// line is line `first_line` there: the line that did not match and what
/// the tool printed there. Each begins with a line end.
std::string mismatch_lines(const PatternMismatch& mismatch, std::string_view golden_name,
                           std::size_t first_line, bool golden_ends_with_line_end);

/// `actual` written as a golden text that keeps the lines of `golden`
/// which still match it (patterns and `...` lines), the other lines
/// escaped (`escaped_line`), so that it matches `actual` and accepting it
/// turns no pattern back into a literal.
std::string with_patterns_kept(std::string_view golden, std::string_view actual,
                               const PatternValues& values);

}  // namespace golden_live
