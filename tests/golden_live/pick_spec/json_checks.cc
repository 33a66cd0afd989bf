/*
 * Compares values of a parsed document with what a case expects and fails the case on a
 * difference. Each check passes silently or builds a message, adds the pointer line and hands both
 * to `fail_check` under a name made from the value's pointer. For whole objects and arrays the
 * message also carries a JSON Patch, shortened in the number of operations and in the bytes of
 * each.
 */
#include "pick_spec/json_checks.h"

#include <string>

#include "check/failure.h"

namespace golden_live {
namespace {

// The check as the JUnit report names it: the member it looked at.
std::string member_check(const JsonAt& value) {
  return "pick-spec member " + value.pointer().to_string();
}

// A patch can be as long as the document; the report shows its start.
constexpr std::size_t kMaxShownPatchOperations = 20;
constexpr std::size_t kMaxShownOperationBytes = 300;

// Documents read with member order kept (for reports) compare without it:
// member order in an object carries no meaning.
using UnorderedJson = nlohmann::json;

std::string patch_lines(const JsonAt& value, const UnorderedJson& actual,
                        const UnorderedJson& expected) {
  // The diff knows only the two values compared, so its paths start there. For a value at
  // /options/1 the path /label becomes /options/1/label. The diff emits add, remove and replace,
  // so "path" is the one pointer to extend.
  const std::string prefix = value.pointer().to_string();
  const UnorderedJson patch = UnorderedJson::diff(actual, expected);
  std::string out = "\n  JSON Patch from actual to expected:";
  std::size_t shown = 0;
  for (UnorderedJson operation : patch) {
    // With 23 operations, 20 are printed and the 21st pass reports 3 more. The subtraction cannot
    // wrap, since this point is reached only when there are more than 20.
    if (shown++ == kMaxShownPatchOperations) {
      out += "\n    \u2026 " + std::to_string(patch.size() - kMaxShownPatchOperations) +
             " more operations left out";
      break;
    }
    operation["path"] = prefix + operation["path"].get<std::string>();
    // The `replace` handler writes U+FFFD for ill-formed UTF-8, where the default would throw and
    // hide the report.
    std::string line = operation.dump(-1, ' ', false, UnorderedJson::error_handler_t::replace);
    if (line.size() > kMaxShownOperationBytes) {
      // Steps back over continuation bytes so that no character is split: when a three-byte
      // character starts at byte 299, bytes 300 and 299 are looked at and the cut falls at 299,
      // before it.
      std::size_t cut = kMaxShownOperationBytes;
      while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
      line = line.substr(0, cut) + " \u2026";
    }
    out += "\n    " + line;
  }
  return out;
}

}  // namespace

void check_text(const JsonAt& value, std::string_view text, std::string_view check_text) {
  // A missing member or a value of another type is unequal here as well, so it ends in the same
  // report, rendered as what it is.
  if (text_equals(value, text)) return;
  fail_check(member_check(value),
             equality_message(check_text, render(value), render(Json(std::string(text)))) +
                 pointer_line(value));
}

void check_length(const JsonAt& array, std::size_t expected, std::string_view text) {
  const std::size_t actual = array.value().size();
  if (actual == expected) return;
  fail_check(member_check(array), equality_message(text, show(static_cast<std::int64_t>(actual)),
                                                   show(static_cast<std::int64_t>(expected))) +
                                      pointer_line(array));
}

void check_member(const JsonAt& value, bool condition, std::string_view message) {
  if (!condition) fail_check(member_check(value), std::string(message) + pointer_line(value));
}

void check_json_eq(const JsonAt& value, const Json& expected, std::string_view text) {
  const UnorderedJson actual_unordered = value.value(), expected_unordered = expected;
  if (actual_unordered == expected_unordered) return;
  std::string message =
      equality_message(text, render(value), render(expected)) + pointer_line(value);
  // For plain values a patch would only repeat the two values shown above.
  if (actual_unordered.is_structured() && expected_unordered.is_structured()) {
    message += patch_lines(value, actual_unordered, expected_unordered);
  }
  fail_check(member_check(value), std::move(message));
}

}  // namespace golden_live
