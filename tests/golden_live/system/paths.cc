/*
 * Converts paths to and from UTF-8 text, splits lists of paths at the platform's separator, and
 * recognises device names reserved by Windows.
 */
#include "system/paths.h"

#include <algorithm>
#include <cctype>

namespace golden_live {

std::string path_to_utf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::filesystem::path path_from_utf8(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::vector<std::string> split_path_list(std::string_view list) {
#ifdef _WIN32
  constexpr char kSeparator = ';';
#else
  constexpr char kSeparator = ':';
#endif
  std::vector<std::string> entries;
  // Empty entries are dropped: with ':' as separator, "a::b" gives "a" from 0, nothing from 2 and
  // "b" from 3; `start` is then 5, past the size of 4, which ends the loop.
  for (std::size_t start = 0; start <= list.size();) {
    std::size_t end = list.find(kSeparator, start);
    if (end == std::string_view::npos) end = list.size();
    if (end > start) entries.emplace_back(list.substr(start, end - start));
    start = end + 1;
  }
  return entries;
}

bool is_windows_device_name(std::string_view name) {
  // Only the part before the first dot counts, in any case: "nul.tar.gz" matches, while "com10"
  // does not, its stem being five characters long.
  std::string stem(name.substr(0, name.find('.')));
  std::transform(stem.begin(), stem.end(), stem.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  for (const std::string_view device : {"CON", "PRN", "AUX", "NUL"}) {
    if (stem == device) return true;
  }
  return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) &&
         stem[3] >= '1' && stem[3] <= '9';
}

}  // namespace golden_live
