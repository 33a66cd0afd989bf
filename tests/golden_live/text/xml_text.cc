/*
 * Escapes arbitrary bytes for XML in one left-to-right pass that both public functions share.
 * ASCII bytes are handled one at a time, and Place decides whether quotes, tabs and line feeds
 * need escaping. Longer sequences are measured first, then copied whole, spelled out as a code
 * point, or escaped bytewise when ill-formed.
 */
#include "text/xml_text.h"

#include <cstdio>

#include "text/utf8.h"

namespace golden_live {
namespace {

enum class Place { text, attribute };

void append_code_point_escape(std::string& out, unsigned value) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "\\u{%x}", value);
  out += buf;
}

void append_ascii(std::string& out, unsigned char c, Place place) {
  switch (c) {
    case '&':
      out += "&amp;";
      return;
    case '<':
      out += "&lt;";
      return;
    case '>':  // only `]]>` needs it; escaping all keeps the rule simple
      out += "&gt;";
      return;
    case '\r':
      out += "&#13;";
      return;
    case '"':
      out += place == Place::attribute ? "&quot;" : "\"";
      return;
    case '\t':
      out += place == Place::attribute ? "&#9;" : "\t";
      return;
    case '\n':
      out += place == Place::attribute ? "&#10;" : "\n";
      return;
    case '\0':
      // A character reference would not help here: XML 1.0 forbids NUL even as `&#0;`, so it
      // becomes a literal backslash and zero.
      out += "\\0";
      return;
    default:
      break;
  }
  if (c < 0x20) {
    append_code_point_escape(out, c);
  } else {
    out += static_cast<char>(c);
  }
}

// U+FFFE and U+FFFF are well-formed UTF-8 (EF BF BE, EF BF BF) but not XML
// characters.
bool is_xml_noncharacter(std::string_view sequence) {
  return sequence == "\xEF\xBF\xBE" || sequence == "\xEF\xBF\xBF";
}

std::string escape(std::string_view bytes, Place place) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) {
      append_ascii(out, c, place);
      ++i;
      continue;
    }
    const std::size_t n = utf8_sequence_length(bytes, i);
    // Length 0 marks an ill-formed sequence. Only one byte is consumed, so decoding resumes at the
    // next: C3 followed by `(` gives `\xc3(`, keeping the parenthesis.
    if (n == 0) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
      ++i;
      continue;
    }
    const std::string_view sequence = bytes.substr(i, n);
    if (is_xml_noncharacter(sequence)) {
      append_code_point_escape(out, sequence == "\xEF\xBF\xBE" ? 0xFFFEu : 0xFFFFu);
    } else {
      out += sequence;
    }
    i += n;
  }
  return out;
}

}  // namespace

std::string xml_text(std::string_view bytes) { return escape(bytes, Place::text); }

std::string xml_attribute(std::string_view bytes) { return escape(bytes, Place::attribute); }

}  // namespace golden_live
