#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <regex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/expected.h"

namespace golden_live {

/// The first line of a golden text file that says the file holds patterns;
/// it is no part of what the tool must print.
inline constexpr std::string_view kPatternsMarker = "#golden_live patterns";

/// A name the output may vary in, and the ECMAScript regular expression
/// (`std::regex`) of what may stand there.
struct Redaction {
  std::string name;
  std::string expression;
  std::regex regex;
};

/// The names every case knows: SANDBOX, ROOT, EXE, PID, NOW.
std::span<const std::string_view> builtin_pattern_names();

/// The redaction `name` = `expression`, or why there is none: a name is
/// A-Z, 0-9 and '_' beginning with a letter and no built-in name, and the
/// expression one that `std::regex` (ECMAScript) accepts.
common::Expected<Redaction> make_redaction(std::string name, std::string expression);

/// One piece of a text with patterns.
struct PatternPiece {
  enum class Kind { literal, any_text, name };
  Kind kind = Kind::literal;
  std::string text;  ///< the literal text, or the name without its brackets
};

/// `line` in pieces: `[..]` any text within the line, `[NAME]` a name,
/// `[[..]]` and `[[NAME]]` the texts `[..]` and `[NAME]`; the rest literal.
/// A line holding only `[[...]]` is the line `...`.
std::vector<PatternPiece> pattern_pieces(std::string_view line);

/// Whether `line` holds only `...`: any number of whole lines.
inline bool is_any_lines(std::string_view line) { return line == "..."; }

/// A text's lines without their line ends, and whether the last one has
/// one: "a\nb\n" is {a, b} ending in a line end; "" is no line at all.
struct TextLines {
  std::vector<std::string_view> lines;
  bool ends_with_line_end = false;
};
TextLines split_lines(std::string_view text);

/// What is wrong with `text` as a text with patterns, and on which line
/// (from 1): a `[NAME]` neither built in nor one of `names`, or, when
/// `whole_lines` (a golden file, an `equals`), a `...` line right after
/// another, which would say nothing more and make a match ambiguous.
struct PatternError {
  std::size_t line = 0;
  std::string what;
};
std::optional<PatternError> pattern_error(std::string_view text, std::span<const std::string> names,
                                          bool whole_lines);

/// `line` of the tool's output, written so that read with patterns it is
/// that line again: `[..]` and names doubled, a `...` line as `[[...]]`.
std::string escaped_line(std::string_view line);

/// `text`, a part of a line, escaped as `escaped_line` escapes a line that
/// holds more.
std::string escaped_text(std::string_view text);

/// What the patterns of one case's run stand for.
struct PatternValues {
  std::string sandbox;  ///< [SANDBOX]
  std::string root;     ///< [ROOT]
  std::string exe;      ///< [EXE]
  std::string pid;      ///< [PID]
  /// [NOW]: "%Y-%m-%dT%H:%M:%SZ" between these, whole seconds, both included.
  std::chrono::system_clock::time_point earliest;
  std::chrono::system_clock::time_point latest;
  std::vector<Redaction> redactions;
};

}  // namespace golden_live
