/*
 * Builds the messages of failed equality checks and throws them as `Failure`. For bytes,
 * `byte_equality_message` joins the other helpers: each side is shown quoted with its length, the
 * first difference becomes the note, and a line diff follows if there is one.
 */
#include "harness/failure.h"

#include <algorithm>
#include <cstdio>

#include "text/escape.h"
#include "text/line_diff.h"

namespace golden_live::harness {

void fail(std::string message) { throw Failure(std::move(message)); }

std::string equality_message(std::string_view text, std::string_view left, std::string_view right,
                             std::string_view note) {
  std::string out = "assertion `left == right` failed";
  if (!text.empty()) {
    out += ": ";
    out += text;
  }
  out += "\n  left (actual):   ";
  out += left;
  out += "\n  right (expected): ";
  out += right;
  if (!note.empty()) {
    out += "\n  ";
    out += note;
  }
  return out;
}

std::string show(std::int64_t value) { return std::to_string(value); }

std::string show(std::string_view bytes) {
  return quoted_bytes(bytes) + " (" + std::to_string(bytes.size()) +
         (bytes.size() == 1 ? " byte)" : " bytes)");
}

// The comparison stops at the end of the shorter side. `abc` against `abd` gives byte 2, left
// 0x63, right 0x64; `ab` against `abc` gives byte 2, left end, right 0x63. Equal texts give their
// length, with end on both sides.
std::string first_difference(std::string_view left, std::string_view right) {
  const auto mismatch = std::mismatch(left.begin(), left.end(), right.begin(), right.end());
  const auto offset = static_cast<std::size_t>(mismatch.first - left.begin());
  const auto byte_at = [](std::string_view s, std::size_t i) -> std::string {
    if (i >= s.size()) return "end";
    char buf[8];
    // Without the cast, a byte such as 0xe9 would be negative where `char` is signed and widen to
    // 0xffffffe9.
    std::snprintf(buf, sizeof buf, "0x%02x", static_cast<unsigned char>(s[i]));
    return buf;
  };
  return "first difference at byte " + std::to_string(offset) + ": left " + byte_at(left, offset) +
         ", right " + byte_at(right, offset);
}

std::string byte_equality_message(std::string_view text, std::string_view left,
                                  std::string_view right) {
  std::string message =
      equality_message(text, show(left), show(right), first_difference(left, right));
  // Left is the actual value, so the diff goes from right (expected) to left.
  const std::string diff = line_diff(right, left);
  if (!diff.empty()) message += "\n" + diff;
  return message;
}

}  // namespace golden_live::harness
