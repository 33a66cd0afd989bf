#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace golden_live {

/// What can be known before a run about writing a report to `path`: none
/// when it looks writable, else why not (a directory, a folder that cannot
/// be made or written). Makes the missing folders on the way.
std::optional<std::string> report_file_problem(const std::filesystem::path& path);

/// Writes a whole report to `path` without replacing what is there: when
/// `path` itself is a regular file or does not exist, atomically (a file
/// beside it renamed over it, so a reader never sees half a report); when it
/// is anything else (a link, `/dev/stdout`, a FIFO, a device), opened and
/// written in place, so a link stays a link and a stream gets the bytes.
/// None on success, else why not.
std::optional<std::string> write_report_file(const std::filesystem::path& path,
                                             std::string_view bytes);

}  // namespace golden_live
