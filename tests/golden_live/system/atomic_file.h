#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace golden_live {

/// Replaces the whole file at `path` with `bytes` so that a reader sees the
/// old content or the new, never a part: the bytes go to a new file beside
/// it, flushed to disk, then renamed over it. Returns none when done, else
/// "<system call> <file>: <system's description>"; the new file is then
/// removed and `path` left as it was.
std::optional<std::string> write_file_atomically(const std::filesystem::path& path,
                                                 std::string_view bytes);

}  // namespace golden_live
