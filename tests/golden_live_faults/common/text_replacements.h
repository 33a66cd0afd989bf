#pragma once

// Texts fake_vesk replaces in what it prints and writes (the replace_text
// fault), handed over in FAKE_VESK_REPLACE; the tests apply the same
// replacements to the correct reply to know the exact message to expect.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/record_format.h"

namespace golden_live_faults {

/// Every occurrence of `find` becomes `with`.
struct TextReplacement {
  std::string find;
  std::string with;
};

/// The value of FAKE_VESK_REPLACE: entries `find.<n>` and `with.<n>` in the
/// record format, which holds any bytes.
inline std::string encode_replacements(const std::vector<TextReplacement>& replacements) {
  std::string out;
  for (std::size_t n = 0; n < replacements.size(); ++n) {
    out += record_entry("find." + std::to_string(n), replacements[n].find);
    out += record_entry("with." + std::to_string(n), replacements[n].with);
  }
  return out;
}

/// The replacements in `text`, in order; none when it is not in the format
/// or a `find` is empty.
inline std::optional<std::vector<TextReplacement>> decode_replacements(std::string_view text) {
  const auto entries = parse_record(text);
  if (!entries) return std::nullopt;
  std::vector<TextReplacement> replacements;
  for (std::size_t n = 0;; ++n) {
    const auto find = entries->find("find." + std::to_string(n));
    const auto with = entries->find("with." + std::to_string(n));
    if (find == entries->end() && with == entries->end()) break;
    if (find == entries->end() || with == entries->end() || find->second.empty())
      return std::nullopt;
    replacements.push_back({find->second, with->second});
  }
  if (replacements.size() * 2 != entries->size()) return std::nullopt;
  return replacements;
}

/// `text` with each replacement applied in turn to every occurrence.
inline std::string replaced(std::string text, const std::vector<TextReplacement>& replacements) {
  for (const TextReplacement& r : replacements) {
    for (std::size_t at = text.find(r.find); at != std::string::npos;
         at = text.find(r.find, at + r.with.size())) {
      text.replace(at, r.find.size(), r.with);
    }
  }
  return text;
}

}  // namespace golden_live_faults
