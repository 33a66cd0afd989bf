#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vesk {

/// The path named by UTF-8 text. Unlike a path built from a std::string,
/// which Windows reads in the ANSI code page, any name arrives whole.
std::filesystem::path path_from_utf8(std::string_view text);

/// The path as UTF-8 text (on POSIX, its bytes unchanged).
std::string path_to_utf8(const std::filesystem::path& path);

}  // namespace vesk
