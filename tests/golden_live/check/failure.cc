#include "check/failure.h"

#include <algorithm>
#include <cstdio>

#include "text/escape.h"
#include "text/line_diff.h"
#include "text/utf8.h"

namespace golden_live {
namespace {

// A byte string up to this size is shown whole. A longer one (a tool that
// printed megabytes) shows its head, and the first difference shows a window
// around itself, so that a report stays readable and small whatever the tool
// printed.
constexpr std::size_t kShownWhole = 4096;
constexpr std::size_t kHead = 1024;
constexpr std::size_t kWindowBefore = 512;
constexpr std::size_t kWindowAfter = 512;

std::string byte_count(std::size_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

// How much of `bytes` its equality line shows: all of it, or a head that
// ends on a character boundary.
std::size_t shown_head(std::string_view bytes) {
  return bytes.size() <= kShownWhole ? bytes.size() : character_start(bytes, kHead);
}

// The window around byte `offset` of `bytes`, for a side that its equality
// line shows only in part; empty when the head already shows that place.
std::string window_line(std::string_view side, std::string_view bytes, std::size_t offset) {
  const std::size_t head = shown_head(bytes);
  if (head == bytes.size() || offset + kWindowAfter <= head) return {};
  const std::size_t at = std::min(offset, bytes.size());
  const std::size_t begin = character_start(bytes, at > kWindowBefore ? at - kWindowBefore : 0);
  const std::size_t end = character_start(bytes, at + kWindowAfter);
  return "\n  " + std::string(side) + " at bytes " + std::to_string(begin) + ".." +
         std::to_string(end) + ": " + quoted_bytes(bytes.substr(begin, end - begin));
}

}  // namespace

void fail(std::string message) { throw Failure(std::move(message)); }

void fail_check(std::string check, std::string message) {
  throw Failure(std::move(message), std::move(check));
}

std::string with_lines_after(std::string message, std::string_view lines) {
  if (!message.empty() && message.back() == '\n' && !lines.empty() && lines.front() == '\n') {
    lines.remove_prefix(1);
  }
  message += lines;
  return message;
}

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
  const std::size_t head = shown_head(bytes);
  std::string out = quoted_bytes(bytes.substr(0, head));
  if (head < bytes.size()) out += "... [" + byte_count(bytes.size() - head) + " left out]";
  return out + " (" + byte_count(bytes.size()) + ")";
}

std::string first_difference(std::string_view left, std::string_view right) {
  const auto mismatch = std::mismatch(left.begin(), left.end(), right.begin(), right.end());
  const auto offset = static_cast<std::size_t>(mismatch.first - left.begin());
  const auto byte_at = [](std::string_view s, std::size_t i) -> std::string {
    if (i >= s.size()) return "end";
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%02x", static_cast<unsigned char>(s[i]));
    return buf;
  };
  return "first difference at byte " + std::to_string(offset) + ": left " + byte_at(left, offset) +
         ", right " + byte_at(right, offset) + window_line("left", left, offset) +
         window_line("right", right, offset);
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

}  // namespace golden_live
