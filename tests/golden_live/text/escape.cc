/*
 * Turns text or raw bytes into a printable form in which control characters appear as visible
 * escapes. Two of the public functions add surrounding quotes and two do not. quoted_bytes and
 * shown_on_one_line go through append_escaped_bytes, which checks UTF-8 and so copes with
 * ill-formed input; quoted_text and shown_on_console copy bytes from 0x80 up unchecked, C1
 * controls excepted.
 */
#include "text/escape.h"

#include <cstdint>
#include <cstdio>

#include "text/utf8.h"

namespace golden_live {
namespace {

void append_escaped_ascii(std::string& out, unsigned char c) {
  switch (c) {
    case '"':
      out += "\\\"";
      return;
    case '\\':
      out += "\\\\";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\0':
      out += "\\0";
      return;
    default:
      break;
  }
  if (c < 0x20 || c == 0x7F) {
    char buf[12];
    std::snprintf(buf, sizeof buf, "\\u{%x}", c);
    out += buf;
  } else {
    out += static_cast<char>(c);
  }
}

// U+0080..U+009F are control characters too (NEL among them), encoded as
// C2 80..C2 9F; written raw they would be invisible in a report.
bool is_c1_control(std::string_view s, std::size_t i) {
  return i + 1 < s.size() && static_cast<unsigned char>(s[i]) == 0xC2 &&
         static_cast<unsigned char>(s[i + 1]) <= 0x9F &&
         static_cast<unsigned char>(s[i + 1]) >= 0x80;
}

void append_c1_escape(std::string& out, char second_byte) {
  char buf[12];
  std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned char>(second_byte));
  out += buf;
}

// Judges the lead by range only; a stray continuation byte also gets 2, so the caller must still
// validate.
std::size_t sequence_length(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  return 2;
}

// Appends `bytes` escaped: ill-formed bytes as \xNN, C0 and C1 controls and
// DEL as in quoted_text, and, when `inside_quotes`, '"' and '\' as well;
// well-formed characters stand as they are.
void append_escaped_bytes(std::string& out, std::string_view bytes, bool inside_quotes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) {
      if (inside_quotes || c < 0x20 || c == 0x7F) {
        append_escaped_ascii(out, c);
      } else {
        out += static_cast<char>(c);
      }
      ++i;
      continue;
    }
    const std::size_t n = sequence_length(c);
    // Tested before the UTF-8 branch, since C2 85 is well-formed and would be copied raw there.
    if (is_c1_control(bytes, i)) {
      append_c1_escape(out, bytes[i + 1]);
      i += 2;
    } else if (c >= 0xC2 && c <= 0xF4 && i + n <= bytes.size() &&
               is_valid_utf8(bytes.substr(i, n))) {
      out.append(bytes.substr(i, n));
      i += n;
    } else {
      // Moves on by one byte only, so good text after a broken sequence survives: E2 82 41 gives
      // \xe2\x82A.
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
      ++i;
    }
  }
}

}  // namespace

std::string quoted_text(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (is_c1_control(text, i)) {
      // Takes the second byte here, so the loop does not see it again.
      append_c1_escape(out, text[++i]);
    } else if (c >= 0x80) {
      out += text[i];  // part of a multi-byte character
    } else {
      append_escaped_ascii(out, c);
    }
  }
  out += '"';
  return out;
}

std::string quoted_bytes(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + 2);
  out += '"';
  append_escaped_bytes(out, bytes, true);
  out += '"';
  return out;
}

std::string shown_on_console(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Newline and tab keep the layout; a carriage return or ESC is escaped, so the terminal does
    // not act on it.
    const bool control = (c < 0x20 && c != '\n' && c != '\t') || c == 0x7F;
    if (control) {
      append_escaped_ascii(out, c);
    } else if (is_c1_control(text, i)) {
      append_c1_escape(out, text[++i]);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string shown_on_one_line(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  append_escaped_bytes(out, bytes, false);
  return out;
}

}  // namespace golden_live
