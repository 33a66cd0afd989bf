/*
 * Decides whether a text can be an agent id and escapes unchecked text for display. The rules live
 * in AgentId::problem alone; parse builds an id only when problem finds nothing, so the two cannot
 * disagree.
 */
#include "vesk/agent_id.h"

#include <cstddef>

namespace vesk {
namespace {

constexpr std::size_t kMaxIdLength = 128;

bool is_id_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.';
}

}  // namespace

std::optional<std::string> AgentId::problem(std::string_view text) {
  if (text.empty()) return "an agent id must not be empty";
  // The character check below would accept both names, since '.' is an allowed character.
  if (text == "." || text == "..") return "an agent id must not be '.' or '..'";
  // A cap keeps ids usable as file names on every platform.
  if (text.size() > kMaxIdLength) return "an agent id must be at most 128 characters long";
  for (char c : text) {
    if (!is_id_char(c)) {
      return "an agent id may hold only ASCII letters, digits, '-', '_' and '.'";
    }
  }
  return std::nullopt;
}

std::string printable(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string shown;
  shown.reserve(text.size());
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7f && byte != '\\') {
      shown += c;
    } else {
      // A backslash is escaped as well: byte 0x1b shows as \x1b, while a typed backslash shows as
      // \x5c, so the two stay distinguishable.
      shown += "\\x";
      shown += kHex[byte >> 4];
      shown += kHex[byte & 0x0f];
    }
  }
  return shown;
}

std::optional<AgentId> AgentId::parse(std::string_view text) {
  if (problem(text)) return std::nullopt;
  return AgentId(std::string(text));
}

}  // namespace vesk
