#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace golden_live {

/// The path as UTF-8 text (on POSIX, its bytes unchanged).
std::string path_to_utf8(const std::filesystem::path& path);

/// The path named by UTF-8 text.
std::filesystem::path path_from_utf8(std::string_view text);

/// The entries of a list in the platform's path-list syntax (PATH's): ':'
/// between them on POSIX, ';' on Windows; empty entries are passed over.
std::vector<std::string> split_path_list(std::string_view list);

/// Whether Windows opens a file of this name, in any folder, as a device:
/// CON, PRN, AUX, NUL, COM1-COM9 or LPT1-LPT9, in any case, with or without
/// an extension.
bool is_windows_device_name(std::string_view name);

}  // namespace golden_live
