/*
 * Checks that a text holds one of several wanted pieces, or none of several forbidden ones, and
 * words the failure. Both checks ask holds(), which searches for the literal bytes or, when given
 * pattern values, for a match of the compiled needle. The searched text itself is not printed,
 * just the label the caller passes for it.
 */
#include "golden/required_text.h"

#include "check/failure.h"
#include "text/escape.h"
#include "text/pattern_match.h"

namespace golden_live {
namespace {

bool holds(std::string_view text, std::string_view needle, const PatternValues* patterns) {
  // An empty needle is found in any text here, as find() returns 0 for it.
  if (patterns == nullptr) return text.find(needle) != std::string_view::npos;
  return CompiledPattern(needle, *patterns).found_in(text);
}

}  // namespace

std::string required_text_lines(std::span<const std::string_view> any_of,
                                std::string_view searched) {
  std::string lines = "\n  required text: ";
  bool first = true;
  for (const std::string_view text : any_of) {
    if (!first) lines += " or ";
    first = false;
    lines += quoted_bytes(text);
  }
  lines += "\n  searched: ";
  lines += searched;
  return lines;
}

void check_contains(std::string_view text, std::initializer_list<std::string_view> any_of,
                    std::string_view searched, std::string message) {
  // The span views the initializer list's array, which lives until this call returns.
  check_contains(text, std::span<const std::string_view>(any_of.begin(), any_of.size()), searched,
                 std::move(message));
}

void check_contains(std::string_view text, std::span<const std::string_view> any_of,
                    std::string_view searched, std::string message, const PatternValues* patterns) {
  // The first hit ends the check. With an empty `any_of` nothing can be found, so the check fails.
  for (const std::string_view needle : any_of) {
    if (holds(text, needle, patterns)) return;
  }
  fail_check("required text",
             with_lines_after(std::move(message), required_text_lines(any_of, searched)));
}

void check_lacks(std::string_view text, std::span<const std::string_view> none_of,
                 std::string_view searched, std::string message, const PatternValues* patterns) {
  // Needles are tried in the order given, and the message names the one just found. An empty
  // `none_of` passes.
  for (const std::string_view needle : none_of) {
    if (!holds(text, needle, patterns)) continue;
    fail_check("forbidden text",
               with_lines_after(std::move(message), "\n  forbidden text: " + quoted_bytes(needle) +
                                                        "\n  searched: " + std::string(searched)));
  }
}

}  // namespace golden_live
