#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "common/expected.h"

namespace vesk {

/// The whole file as bytes, or a failure naming the file and the system's reason.
common::Expected<std::string> read_whole_file(const std::filesystem::path& path);

/// Replaces `path` with `content` so that readers see either the old file or the new one, never
/// a half-written one: writes a temporary file in the same folder, then renames it over `path`.
/// Creates missing parent folders.
common::Expected<common::Done> write_file_atomically(const std::filesystem::path& path,
                                                     std::string_view content);

/// Quotes a path for messages: "'<path>'".
std::string quoted(const std::filesystem::path& path);

}  // namespace vesk
