/*
 * Matches a tool's output against golden text that may hold patterns, and rewrites golden text
 * from new output. CompiledPattern turns text into tokens with one run's values filled in, and
 * match_from tries them by backtracking. pattern_mismatch goes through the golden lines while
 * tracking which output positions are still possible; mismatch_lines words its result.
 * with_patterns_kept reuses golden lines that still match, redacts the other output lines, then
 * uses a line diff to put `...` lines back. Tokens point at the regexes inside PatternValues, so
 * those must stay in place while a pattern is in use.
 */
#include "text/pattern_match.h"

#include <algorithm>
#include <dtl/dtl.hpp>
#include <unordered_set>

#include "text/escape.h"
#include "text/iso_time.h"

namespace golden_live {
namespace {

// "%Y-%m-%dT%H:%M:%SZ", as the fixtures write times.
constexpr std::string_view kNowShape = "dddd-dd-ddTdd:dd:ddZ";

// Checks the shape alone, so 9999-99-99T99:99:99Z passes; the callers check the range. With a
// fixed width and the largest unit first, comparing such texts as strings orders them by time.
bool has_now_shape(std::string_view text) {
  if (text.size() != kNowShape.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (kNowShape[i] == 'd' ? !digit : text[i] != kNowShape[i]) return false;
  }
  return true;
}

// The diff that keeps `...` lines costs time with the product of the line
// counts; past this many lines each side only the lines are kept.
constexpr std::size_t kMaxDiffedLines = 20000;

// Whether `line` holds the process id `pid` as a number of its own at `at`.
bool pid_at(std::string_view line, std::size_t at, std::string_view pid) {
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  // end may lie past the line, but then the substr comparison fails before line[end] is read. With
  // pid 42, neither 142 nor 421 counts, since a digit touches the match.
  const std::size_t end = at + pid.size();
  return line.substr(at, pid.size()) == pid && (at == 0 || !digit(line[at - 1])) &&
         (end == line.size() || !digit(line[end]));
}

// A new line of the tool's output as a golden line: escaped, and the
// sandbox home, the project root, the run's instants and the process id
// the case wrote named, since their texts differ on the next run. Sealed,
// that id is 1 (the run's first process stands for the suite); a 1 is left
// as it is, since it is as likely any other one.
std::string redacted_line(std::string_view line, const PatternValues& values) {
  const bool names_pid = !values.pid.empty() && values.pid != "1";
  if (is_any_lines(line)) return escaped_line(line);
  // Both bounds are cut to whole seconds, so a run that began at 12:00:00.7 still covers an
  // instant printed as 12:00:00.
  const std::string earliest = iso_time_ago(values.earliest, std::chrono::seconds(0));
  const std::string latest = iso_time_ago(values.latest, std::chrono::seconds(0));
  std::string out;
  std::size_t literal_start = 0;
  std::size_t at = 0;
  // Writes the pending literal text escaped, then the pattern unescaped, and steps over what it
  // replaces. For `pid 42 up` and pid 42 it writes `pid ` and `[PID]`, leaving ` up` for the
  // return below.
  const auto name = [&](std::string_view pattern, std::size_t length) {
    out += escaped_text(line.substr(literal_start, at - literal_start));
    out += pattern;
    at += length;
    literal_start = at;
  };
  while (at < line.size()) {
    const std::string_view rest = line.substr(at);
    const std::string_view instant = rest.substr(0, kNowShape.size());
    // The sandbox comes before the root, so that a sandbox inside the root becomes [SANDBOX]. An
    // empty value has to be skipped: it would match everywhere without moving `at`, and the loop
    // would not end.
    if (!values.sandbox.empty() && rest.substr(0, values.sandbox.size()) == values.sandbox) {
      name("[SANDBOX]", values.sandbox.size());
    } else if (!values.root.empty() && rest.substr(0, values.root.size()) == values.root) {
      name("[ROOT]", values.root.size());
    } else if (has_now_shape(instant) && instant >= earliest && instant <= latest) {
      name("[NOW]", instant.size());
    } else if (names_pid && pid_at(line, at, values.pid)) {
      name("[PID]", values.pid.size());
    } else {
      ++at;
    }
  }
  return out + escaped_text(line.substr(literal_start));
}

}  // namespace

CompiledPattern::CompiledPattern(std::string_view text, const PatternValues& values)
    : earliest_(iso_time_ago(values.earliest, std::chrono::seconds(0))),
      latest_(iso_time_ago(values.latest, std::chrono::seconds(0))) {
  const auto literal = [&](std::string_view piece) {
    if (piece.empty()) return;
    // Neighbouring literals merge, line ends included, so a non-empty text without patterns is a
    // single token; found_in relies on that when it searches for the front token alone.
    if (!tokens_.empty() && tokens_.back().kind == Kind::literal) {
      tokens_.back().text += piece;
    } else {
      tokens_.push_back({Kind::literal, std::string(piece)});
    }
  };
  std::size_t at = 0;
  while (true) {
    const std::size_t end = text.find('\n', at);
    // On the last line end is npos, and substr clamps the count to what is left. A `...` line is
    // plain literal text here; pattern_mismatch handles such lines before compiling.
    for (const PatternPiece& piece : pattern_pieces(text.substr(at, end - at))) {
      if (piece.kind == PatternPiece::Kind::literal) {
        literal(piece.text);
        continue;
      }
      // Set even for names that become literals, such as [ROOT], so that with_patterns_kept keeps
      // their lines as written.
      has_patterns_ = true;
      if (piece.kind == PatternPiece::Kind::any_text) {
        tokens_.push_back({Kind::any_text, {}});
      } else if (piece.text == "NOW") {
        tokens_.push_back({Kind::now, {}});
      } else if (piece.text == "SANDBOX" || piece.text == "ROOT" || piece.text == "EXE" ||
                 piece.text == "PID") {
        literal(piece.text == "SANDBOX" ? values.sandbox
                : piece.text == "ROOT"  ? values.root
                : piece.text == "EXE"   ? values.exe
                                        : values.pid);
      } else {
        // The last of a name wins: a case's own redactions follow the shared ones.
        const auto found = std::find_if(values.redactions.rbegin(), values.redactions.rend(),
                                        [&](const Redaction& r) { return r.name == piece.text; });
        if (found == values.redactions.rend()) {
          literal("[" + piece.text + "]");
        } else {
          tokens_.push_back({Kind::redaction, {}, &found->regex});
        }
      }
    }
    if (end == std::string_view::npos) break;
    literal("\n");
    at = end + 1;
  }
}

// Whether tokens from `token` on match `text` from `at` (to its end when
// `whole`). `failed` remembers the places already found not to match, so
// that several `[..]` on one line cost no more than their product.
bool CompiledPattern::match_from(std::size_t token, std::size_t at, std::string_view text,
                                 bool whole, std::unordered_set<std::size_t>& failed) const {
  // Without `whole`, running out of tokens is a match wherever `at` stands, which lets found_in
  // accept a part of the text.
  if (token == tokens_.size()) return !whole || at == text.size();
  const Token& here = tokens_[token];
  if (here.kind == Kind::literal) {
    return text.compare(at, here.text.size(), here.text) == 0 &&
           match_from(token + 1, at + here.text.size(), text, whole, failed);
  }
  const std::size_t line_end = std::min(text.find('\n', at), text.size());
  if (here.kind == Kind::now) {
    const std::string_view instant = text.substr(at, kNowShape.size());
    return at + kNowShape.size() <= line_end && has_now_shape(instant) && instant >= earliest_ &&
           instant <= latest_ && match_from(token + 1, at + kNowShape.size(), text, whole, failed);
  }
  // `at` runs from 0 to text.size(), hence the factor size + 1, which gives each pair its own
  // number: in 10 bytes, token 2 at 3 is 2 * 11 + 3 = 25.
  const std::size_t slot = token * (text.size() + 1) + at;
  if (failed.count(slot) != 0) return false;
  // The longest text first: what a redaction stands for is usually all it can take.
  for (std::size_t end = line_end + 1; end-- > at;) {
    // The loop ends with end == at, so `[..]` can stand for nothing, and so can a redaction whose
    // regex accepts empty text.
    const bool fits =
        here.kind == Kind::any_text ||
        std::regex_match(text.begin() + static_cast<std::ptrdiff_t>(at),
                         text.begin() + static_cast<std::ptrdiff_t>(end), *here.regex);
    if (fits && match_from(token + 1, end, text, whole, failed)) return true;
  }
  failed.insert(slot);
  return false;
}

bool CompiledPattern::matches(std::string_view line) const {
  // A fresh set for each call, since its slots hold for one text and one value of `whole`.
  std::unordered_set<std::size_t> failed;
  return match_from(0, 0, line, true, failed);
}

bool CompiledPattern::found_in(std::string_view text) const {
  if (tokens_.empty()) return true;
  if (!has_patterns_) return text.find(tokens_.front().text) != std::string_view::npos;
  // All starts share the set: whether a token matches from a place does not depend on where the
  // search began.
  std::unordered_set<std::size_t> failed;
  for (std::size_t start = 0; start <= text.size(); ++start) {
    if (tokens_.front().kind == Kind::literal) {
      start = text.find(tokens_.front().text, start);
      if (start == std::string_view::npos) return false;
    }
    if (match_from(0, start, text, false, failed)) return true;
  }
  return false;
}

std::optional<PatternMismatch> pattern_mismatch(std::string_view golden, std::string_view actual,
                                                const PatternValues& values) {
  const TextLines wanted = split_lines(golden);
  const TextLines got = split_lines(actual);
  const std::size_t count = got.lines.size();
  // reached[j]: the golden lines so far match the first j lines of the output.
  std::vector<char> reached(count + 1, 0);
  // For golden a, ..., b and output a, x, b the reachable counts go {0}, {1}, {1, 2, 3}, {3};
  // holding the full count at the end means every line matched.
  reached[0] = 1;
  for (std::size_t i = 0; i < wanted.lines.size(); ++i) {
    std::vector<char> next(count + 1, 0);
    const std::size_t first =
        static_cast<std::size_t>(std::find(reached.begin(), reached.end(), 1) - reached.begin());
    if (is_any_lines(wanted.lines[i])) {
      // The fill begins at `first` itself, so `...` may stand for no line at all.
      std::fill(next.begin() + static_cast<std::ptrdiff_t>(first), next.end(), 1);
    } else {
      const CompiledPattern line(wanted.lines[i], values);
      for (std::size_t j = first; j < count; ++j) {
        if (reached[j] && line.matches(got.lines[j])) next[j + 1] = 1;
      }
    }
    if (std::find(next.begin(), next.end(), 1) == next.end()) {
      // `first` is the earliest output line this golden line could have taken; after a `...` it
      // need not be the closest in content.
      return PatternMismatch{
          false, i + 1, std::string(wanted.lines[i]), first + 1,
          first < count ? std::optional(std::string(got.lines[first])) : std::nullopt};
    }
    reached = std::move(next);
  }
  if (!reached[count]) {
    // The golden lines ran out before the output did. The furthest reachable count is reported; it
    // is below count because reached[count] is 0, so got.lines[last] exists.
    const std::size_t last = static_cast<std::size_t>(
        reached.rend() - std::find(reached.rbegin(), reached.rend(), 1) - 1);
    return PatternMismatch{false, wanted.lines.size() + 1, std::nullopt, last + 1,
                           std::string(got.lines[last])};
  }
  if (wanted.ends_with_line_end == got.ends_with_line_end) return std::nullopt;
  return PatternMismatch{
      true, wanted.lines.size(),
      wanted.lines.empty() ? std::nullopt : std::optional(std::string(wanted.lines.back())), count,
      got.lines.empty() ? std::nullopt : std::optional(std::string(got.lines.back()))};
}

std::string mismatch_lines(const PatternMismatch& mismatch, std::string_view golden_name,
                           std::size_t first_line, bool golden_ends_with_line_end) {
  const std::string name(golden_name);
  const std::string golden_line = std::to_string(mismatch.golden_line + first_line - 1);
  if (mismatch.line_end) {
    return "\n  every line matched, but " + name + " ends its last line (line " + golden_line +
           (golden_ends_with_line_end ? ") with a line end and the tool's output does not"
                                      : ") without a line end and the tool's output with one");
  }
  std::string lines = mismatch.golden_text
                          ? "\n  line " + golden_line + " of " + name +
                                " did not match: " + quoted_bytes(*mismatch.golden_text)
                          : "\n  " + name + " ends after line " +
                                std::to_string(mismatch.golden_line + first_line - 2) +
                                "; the tool printed more";
  lines += mismatch.actual_text
               ? "\n  the tool printed there, its line " + std::to_string(mismatch.actual_line) +
                     ": " + quoted_bytes(*mismatch.actual_text)
               : "\n  the tool printed there: nothing, its output ends after line " +
                     std::to_string(mismatch.actual_line - 1);
  return lines;
}

std::string with_patterns_kept(std::string_view golden, std::string_view actual,
                               const PatternValues& values) {
  const TextLines wanted = split_lines(golden);
  const TextLines got = split_lines(actual);
  std::vector<std::pair<std::string_view, CompiledPattern>> patterned;
  for (const std::string_view line : wanted.lines) {
    // A `...` line stands for whole lines, not for one, so no output line can be mapped to it; the
    // diff below brings it back.
    if (is_any_lines(line)) continue;
    CompiledPattern compiled(line, values);
    if (compiled.has_patterns()) patterned.emplace_back(line, std::move(compiled));
  }
  // Each line of the output as a golden line that matches it.
  std::vector<std::string> mapped;
  for (const std::string_view line : got.lines) {
    // The first patterned line that matches is taken wherever it stands in the golden text, and it
    // may serve several output lines.
    const auto kept = std::find_if(patterned.begin(), patterned.end(),
                                   [&](const auto& entry) { return entry.second.matches(line); });
    mapped.push_back(kept != patterned.end() ? std::string(kept->first)
                                             : redacted_line(line, values));
  }
  std::vector<std::string> lines;
  if (wanted.lines.size() > kMaxDiffedLines || mapped.size() > kMaxDiffedLines) {
    lines = mapped;
  } else {
    // Between two lines both texts share, a `...` of the golden text still
    // stands for whatever the output holds there.
    const std::vector<std::string> old_lines(wanted.lines.begin(), wanted.lines.end());
    dtl::Diff<std::string> diff(old_lines, mapped);
    diff.compose();
    bool any_lines = false;
    std::vector<std::string> added;
    // Closes the run of changes between two shared lines. If a `...` was deleted in it, one `...`
    // replaces all the added lines: golden a, ..., b and output a, x, y, b give a, ..., b again.
    // Otherwise the added lines stand and the deleted ones go.
    const auto end_hunk = [&] {
      if (any_lines) {
        lines.emplace_back("...");
      } else {
        lines.insert(lines.end(), added.begin(), added.end());
      }
      any_lines = false;
      added.clear();
    };
    for (const auto& [line, info] : diff.getSes().getSequence()) {
      if (info.type == dtl::SES_COMMON) {
        end_hunk();
        lines.push_back(line);
      } else if (info.type == dtl::SES_DELETE) {
        // A golden `...` always shows up as a deletion, because no mapped line is a bare `...`:
        // redacted_line escapes it and `patterned` leaves it out.
        any_lines = any_lines || is_any_lines(line);
      } else {
        added.push_back(line);
      }
    }
    // The last run of changes has no shared line after it to close it.
    end_hunk();
  }
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += '\n';
    out += lines[i];
  }
  // The final line end follows the output, not the golden text, because pattern_mismatch compares
  // the two.
  if (got.ends_with_line_end) out += '\n';
  return out;
}

}  // namespace golden_live
