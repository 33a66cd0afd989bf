#include "text/line_diff.h"

#include <dtl/dtl.hpp>
#include <vector>

#include "text/escape.h"
#include "text/utf8.h"

namespace golden_live {
namespace {

// Bounds that keep the report readable and the diff quick: the algorithm's
// cost grows with the lines it compares, the report's with what it shows.
constexpr std::size_t kMaxComparedLines = 10000;
constexpr std::size_t kMaxShownLines = 60;
constexpr std::size_t kMaxShownLineBytes = 200;

// The lines of `text`, each with its '\n'; a last line without one counts.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::size_t length = end == std::string_view::npos ? text.size() : end + 1;
    lines.push_back(text.substr(0, length));
    text.remove_prefix(length);
  }
  return lines;
}

// The line quoted; a long one cut on a character boundary, with the count of
// bytes left out.
std::string shown(std::string_view line) {
  if (line.size() <= kMaxShownLineBytes) return quoted_text(line);
  std::size_t cut = kMaxShownLineBytes;
  while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
  return quoted_text(line.substr(0, cut)) + " \u2026 (" + std::to_string(line.size() - cut) +
         " more bytes)";
}

}  // namespace

std::string line_diff(std::string_view expected, std::string_view actual) {
  if (!is_valid_utf8(expected) || !is_valid_utf8(actual)) return {};
  const std::vector<std::string_view> before = lines_of(expected);
  const std::vector<std::string_view> after = lines_of(actual);
  if (before.size() <= 1 && after.size() <= 1) return {};

  std::string out = "  line diff (- expected, + actual):";
  if (before.size() > kMaxComparedLines || after.size() > kMaxComparedLines) {
    return out + "\n  (left out: the texts have " + std::to_string(before.size()) + " and " +
           std::to_string(after.size()) + " lines, more than the " +
           std::to_string(kMaxComparedLines) + " a line diff compares)";
  }

  dtl::Diff<std::string_view> diff(before, after);
  diff.compose();
  diff.composeUnifiedHunks();

  std::vector<std::string> shown_lines;
  for (const auto& hunk : diff.getUniHunks()) {
    shown_lines.push_back("@@ -" + std::to_string(hunk.a) + "," + std::to_string(hunk.b) + " +" +
                          std::to_string(hunk.c) + "," + std::to_string(hunk.d) + " @@");
    for (const auto* part : {&hunk.common[0], &hunk.change, &hunk.common[1]}) {
      for (const auto& [line, info] : *part) {
        const char mark = info.type == dtl::SES_ADD      ? '+'
                          : info.type == dtl::SES_DELETE ? '-'
                                                         : ' ';
        shown_lines.push_back(mark + shown(line));
      }
    }
  }
  const std::size_t kept = std::min(shown_lines.size(), kMaxShownLines);
  for (std::size_t i = 0; i < kept; ++i) out += "\n  " + shown_lines[i];
  if (kept < shown_lines.size()) {
    out += "\n  \u2026 " + std::to_string(shown_lines.size() - kept) + " more diff lines left out";
  }
  return out;
}

LineChanges line_changes(std::string_view before, std::string_view after) {
  std::vector<std::string_view> old_lines = lines_of(before);
  std::vector<std::string_view> new_lines = lines_of(after);
  // The lines both share at either end are no change; what is left between
  // is compared line by line unless it is too long to, when all of it counts.
  std::size_t head = 0;
  while (head < old_lines.size() && head < new_lines.size() && old_lines[head] == new_lines[head]) {
    ++head;
  }
  std::size_t tail = 0;
  while (tail < old_lines.size() - head && tail < new_lines.size() - head &&
         old_lines[old_lines.size() - 1 - tail] == new_lines[new_lines.size() - 1 - tail]) {
    ++tail;
  }
  old_lines = {old_lines.begin() + static_cast<std::ptrdiff_t>(head),
               old_lines.end() - static_cast<std::ptrdiff_t>(tail)};
  new_lines = {new_lines.begin() + static_cast<std::ptrdiff_t>(head),
               new_lines.end() - static_cast<std::ptrdiff_t>(tail)};
  LineChanges changes{new_lines.size(), old_lines.size()};
  if (old_lines.empty() || new_lines.empty() || old_lines.size() > kMaxComparedLines ||
      new_lines.size() > kMaxComparedLines) {
    return changes;
  }
  dtl::Diff<std::string_view> diff(old_lines, new_lines);
  diff.compose();
  changes = {};
  for (const auto& [line, info] : diff.getSes().getSequence()) {
    if (info.type == dtl::SES_ADD) ++changes.added;
    if (info.type == dtl::SES_DELETE) ++changes.removed;
  }
  return changes;
}

}  // namespace golden_live
