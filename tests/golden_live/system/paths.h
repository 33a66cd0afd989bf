#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace golden_live {

/// The path as UTF-8 text (on POSIX, its bytes unchanged).
std::string path_to_utf8(const std::filesystem::path& path);

/// The path named by UTF-8 text.
std::filesystem::path path_from_utf8(std::string_view text);

}  // namespace golden_live
