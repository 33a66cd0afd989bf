/*
 * Turns the console text of a suite run into a SuiteReport by fixing the bounds of its parts
 * first: the last result line, then the first failure or flaky heading, then the case lines before
 * them. The verdicts read from the case lines decide which message sections are looked up, so that
 * loop has to run before the sections are read. A part that is not found raises no error and
 * leaves its field empty.
 */
#include "suite_report.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace golden_live_faults {
namespace {

// The number at the start of `text`, if any.
std::optional<std::size_t> leading_number(std::string_view text) {
  std::size_t value = 0;
  // from_chars skips no blanks and stops at the first non-digit: "12 passed" gives 12, while " 12"
  // or a number too large for size_t gives nothing.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end == text.data()) return std::nullopt;
  return value;
}

std::optional<std::size_t> number_after(std::string_view text, std::string_view label) {
  const std::size_t at = text.find(label);
  if (at == std::string_view::npos) return std::nullopt;
  return leading_number(text.substr(at + label.size()));
}

}  // namespace

SuiteReport parse_report(std::string_view out) {
  SuiteReport report;
  // Case lines all come before the failure sections, and those before the
  // summary; messages may hold anything, so each part is searched only
  // where it can stand.
  const std::size_t summary = out.rfind("\nresult: ");
  // npos is the largest size_t, so min picks the heading that exists, or the earlier of two.
  std::size_t sections = std::min(out.find("\nfailures:\n"), out.find("\nflaky cases ("));
  if (sections == std::string_view::npos) sections = summary;
  const std::string_view lines = out.substr(0, sections);

  report.running = number_after(lines, "\nrunning ");
  for (std::size_t start = 0; start < lines.size();) {
    std::size_t end = lines.find('\n', start);
    if (end == std::string_view::npos) end = lines.size();
    const std::string_view line = lines.substr(start, end - start);
    start = end + 1;
    if (line.substr(0, 5) != "test ") continue;
    // For "test a ... ok" dots is 6, so the name is one character from 5 and the verdict starts at
    // 11.
    const std::size_t dots = line.rfind(" ... ");
    if (dots == std::string_view::npos) continue;
    const std::string_view verdict = line.substr(dots + 5);
    constexpr std::string_view kFlaky = "FLAKY (";
    if (verdict.substr(0, kFlaky.size()) == kFlaky && verdict.back() == ')') {
      report.flaky[std::string(line.substr(5, dots - 5))] =
          std::string(verdict.substr(kFlaky.size(), verdict.size() - kFlaky.size() - 1));
      continue;
    }
    if (verdict != "ok" && verdict != "FAILED") continue;
    report.outcomes[std::string(line.substr(5, dots - 5))] = verdict == "ok";
  }

  if (sections != std::string_view::npos) {
    std::vector<std::string> with_sections;
    for (const auto& [name, passed] : report.outcomes) {
      if (!passed) with_sections.push_back(name);
    }
    for (const auto& [name, tries] : report.flaky) with_sections.push_back(name);
    for (const std::string& name : with_sections) {
      const std::string header = "\n---- " + name + " ----\n";
      const std::size_t at = out.find(header, sections);
      if (at == std::string_view::npos) continue;
      const std::size_t begin = at + header.size();
      // The message stops before the newline that leads into this closing line.
      const std::size_t end = out.find("\n(case defined at ", begin);
      if (end == std::string_view::npos) continue;
      report.messages[name] = std::string(out.substr(begin, end - begin));
    }
  }

  if (summary != std::string_view::npos) {
    const std::string_view tail = out.substr(summary);
    report.passed = number_after(tail, "\nresult: ");
    report.failed = number_after(tail, " passed, ");
    // The tail begins with a newline, so the search starts at 1 to find the end of the result line
    // itself.
    const std::size_t line_end = tail.find('\n', 1);
    if (line_end != std::string_view::npos)
      report.filtered_out = leading_number(tail.substr(line_end + 1));
  }
  return report;
}

}  // namespace golden_live_faults
