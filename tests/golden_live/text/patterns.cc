/*
 * Reads and writes the bracket syntax of golden texts. pattern_pieces splits one line into
 * literals, `[..]` and names without giving the names a value; pattern_error runs the same split
 * over a text to find unknown names, and make_redaction decides which new names may exist.
 * escaped_text and escaped_line go the other way, doubling the brackets around what would be taken
 * for a pattern. Reader and writers share bracketed_name and the constants, so a change of syntax
 * has to keep both sides in step.
 */
#include "text/patterns.h"

#include <algorithm>

namespace golden_live {
namespace {

constexpr std::string_view kBuiltinNames[] = {"SANDBOX", "ROOT", "EXE", "PID", "NOW"};
constexpr std::string_view kAnyText = "[..]";
constexpr std::string_view kEscapedAnyText = "[[..]]";
constexpr std::string_view kEscapedAnyLines = "[[...]]";

bool is_name(std::string_view text) {
  if (text.empty() || text.front() < 'A' || text.front() > 'Z') return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

// The length of the name in brackets at the start of `text` ("[NAME]"),
// or 0 when there is none.
std::size_t bracketed_name(std::string_view text) {
  if (text.empty() || text.front() != '[') return 0;
  // The first `]` decides: `[A[B]` gives 0 because `A[B` is no name, and the callers then move on
  // to the inner `[B]`. For `[PID]` the result is 5, brackets included.
  const std::size_t close = text.find(']', 1);
  if (close == std::string_view::npos || !is_name(text.substr(1, close - 1))) return 0;
  return close + 1;
}

void add_literal(std::vector<PatternPiece>& pieces, std::string_view text) {
  // An empty text still adds a piece when there is no literal to extend, as for a line that begins
  // with `[NOW]`; CompiledPattern skips empty pieces.
  if (!pieces.empty() && pieces.back().kind == PatternPiece::Kind::literal) {
    pieces.back().text += text;
  } else {
    pieces.push_back({PatternPiece::Kind::literal, std::string(text)});
  }
}

}  // namespace

std::span<const std::string_view> builtin_pattern_names() { return kBuiltinNames; }

common::Expected<Redaction> make_redaction(std::string name, std::string expression) {
  if (!is_name(name)) {
    return common::Failure{"the redaction name '" + name +
                           "' is not A-Z, 0-9 and '_' beginning with a letter"};
  }
  // CompiledPattern looks at the built-in names first, so a redaction with such a name would never
  // be used.
  if (std::find(std::begin(kBuiltinNames), std::end(kBuiltinNames), name) !=
      std::end(kBuiltinNames)) {
    return common::Failure{"the redaction name '" + name + "' is a built-in pattern's"};
  }
  try {
    // std::regex throws on a bad expression. It is built before the strings are moved from, so the
    // failure can still quote both.
    std::regex regex(expression, std::regex::ECMAScript);
    return Redaction{std::move(name), std::move(expression), std::move(regex)};
  } catch (const std::regex_error& error) {
    return common::Failure{"the redaction " + name + " = '" + expression +
                           "' is no valid regular expression (ECMAScript): " + error.what()};
  }
}

std::vector<PatternPiece> pattern_pieces(std::string_view line) {
  std::vector<PatternPiece> pieces;
  if (line == kEscapedAnyLines) {
    add_literal(pieces, "...");
    return pieces;
  }
  std::size_t at = 0;
  while (at < line.size()) {
    const std::size_t open = line.find('[', at);
    add_literal(pieces, line.substr(at, open - at));
    if (open == std::string_view::npos) break;
    const std::string_view rest = line.substr(open);
    // A doubled form has to be taken whole at its outer bracket; otherwise its inner bracket would
    // be read as a pattern.
    if (rest.substr(0, kEscapedAnyText.size()) == kEscapedAnyText) {
      add_literal(pieces, kAnyText);
      at = open + kEscapedAnyText.size();
    } else if (const std::size_t name = bracketed_name(rest.substr(1));
               name > 0 && rest.size() > name + 1 && rest[name + 1] == ']') {
      // For `[[PID]]` name is 5: the piece is `[PID]` and reading goes on 7 bytes further. Without
      // the second `]` the outer bracket is literal and `[PID]` is a name.
      add_literal(pieces, rest.substr(1, name));
      at = open + name + 2;
    } else if (rest.substr(0, kAnyText.size()) == kAnyText) {
      pieces.push_back({PatternPiece::Kind::any_text, {}});
      at = open + kAnyText.size();
    } else if (const std::size_t length = bracketed_name(rest); length > 0) {
      pieces.push_back({PatternPiece::Kind::name, std::string(rest.substr(1, length - 2))});
      at = open + length;
    } else {
      add_literal(pieces, "[");
      // Only the bracket itself is passed, so a pattern may begin right after it.
      at = open + 1;
    }
  }
  return pieces;
}

TextLines split_lines(std::string_view text) {
  TextLines out;
  out.ends_with_line_end = !text.empty() && text.back() == '\n';
  if (out.ends_with_line_end) text.remove_suffix(1);
  // Only an empty text has no line: a lone line end has been removed by now and still gives one
  // empty line.
  if (text.empty() && !out.ends_with_line_end) return out;
  std::size_t at = 0;
  while (true) {
    const std::size_t end = text.find('\n', at);
    out.lines.push_back(text.substr(at, end - at));
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  return out;
}

std::optional<PatternError> pattern_error(std::string_view text, std::span<const std::string> names,
                                          bool whole_lines) {
  const TextLines split = split_lines(text);
  for (std::size_t i = 0; i < split.lines.size(); ++i) {
    const std::string_view line = split.lines[i];
    if (whole_lines && i > 0 && is_any_lines(line) && is_any_lines(split.lines[i - 1])) {
      return PatternError{i + 1, "a '...' line right after another: one says any number of lines"};
    }
    for (const PatternPiece& piece : pattern_pieces(line)) {
      if (piece.kind != PatternPiece::Kind::name) continue;
      const bool known = std::find(std::begin(kBuiltinNames), std::end(kBuiltinNames),
                                   piece.text) != std::end(kBuiltinNames) ||
                         std::find(names.begin(), names.end(), piece.text) != names.end();
      if (known) continue;
      std::string list;
      for (const std::string_view name : kBuiltinNames) list += " [" + std::string(name) + "]";
      for (const std::string& name : names) list += " [" + name + "]";
      return PatternError{i + 1, "unknown pattern [" + piece.text + "] (known:" + list +
                                     "); write [[" + piece.text + "]] for the text itself"};
    }
  }
  return std::nullopt;
}

std::string escaped_line(std::string_view line) {
  // `...` has a meaning only as a whole line, and escaped_text cannot tell whether it was given
  // one.
  if (is_any_lines(line)) return std::string(kEscapedAnyLines);
  return escaped_text(line);
}

std::string escaped_text(std::string_view line) {
  std::string out;
  std::size_t at = 0;
  while (at < line.size()) {
    const std::size_t open = line.find('[', at);
    out += line.substr(at, open - at);
    if (open == std::string_view::npos) break;
    const std::string_view rest = line.substr(open);
    // Names are doubled whether known or not, since pattern_error refuses a single-bracketed name
    // it does not know.
    std::size_t length = bracketed_name(rest);
    if (length == 0 && rest.substr(0, kAnyText.size()) == kAnyText) length = kAnyText.size();
    if (length == 0) {
      // A bracket that opens no pattern stays single and the scan resumes one byte on: `[[NOW]]`
      // becomes `[[[NOW]]]`, which pattern_pieces reads as `[[NOW]]` again.
      out += '[';
      at = open + 1;
      continue;
    }
    out += "[" + std::string(rest.substr(0, length)) + "]";
    at = open + length;
  }
  return out;
}

}  // namespace golden_live
