#pragma once

// The file in which fake_vesk records what one invocation saw: a sequence of
// entries `<key> <length>\n<bytes>\n`. Lengths make it safe for any bytes,
// which matters because the fixture files are compared byte for byte.
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace golden_live_faults {

/// One entry in the record format.
inline std::string record_entry(std::string_view key, std::string_view bytes) {
  return std::string(key) + ' ' + std::to_string(bytes.size()) + '\n' + std::string(bytes) + '\n';
}

/// Every entry of a record; none when the text is not in the format.
inline std::optional<std::map<std::string, std::string>> parse_record(std::string_view text) {
  std::map<std::string, std::string> entries;
  while (!text.empty()) {
    const std::size_t space = text.find(' ');
    const std::size_t line_end = text.find('\n');
    if (space == std::string_view::npos || line_end == std::string_view::npos || space > line_end)
      return std::nullopt;
    const std::string key(text.substr(0, space));
    std::size_t length = 0;
    for (const char c : text.substr(space + 1, line_end - space - 1)) {
      if (c < '0' || c > '9') return std::nullopt;
      length = length * 10 + static_cast<std::size_t>(c - '0');
    }
    text.remove_prefix(line_end + 1);
    if (text.size() < length + 1 || text[length] != '\n') return std::nullopt;
    entries[key] = std::string(text.substr(0, length));
    text.remove_prefix(length + 1);
  }
  return entries;
}

}  // namespace golden_live_faults
