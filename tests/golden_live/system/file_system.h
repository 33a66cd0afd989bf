#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "common/expected.h"

namespace golden_live {

/// The whole file as bytes; the failure is the system's description of the
/// error alone, for the caller to say which file it is.
common::Expected<std::string> read_file_bytes(const std::filesystem::path& path);

/// The whole file as UTF-8 text, with no lossy decoding; the failure reads
/// "cannot read <path>: <error>", or "... as text: it is not valid UTF-8".
common::Expected<std::string> read_text_file(const std::filesystem::path& path);

/// Creates `path` with every missing parent; an existing directory is fine.
/// The failure reads "cannot create directory <path>: <error>".
common::Expected<common::Done> make_directories(const std::filesystem::path& path);

/// Leaves the directory `path` to its owner alone (POSIX mode 0700; nothing
/// to do on Windows, where a profile's folders are private already). The
/// failure reads "cannot make directory <path> private: <error>".
common::Expected<common::Done> make_private(const std::filesystem::path& path);

/// How `write_file` treats what already has the file's name.
enum class WriteMode {
  replace,   ///< an existing file is truncated and written (a link followed)
  new_file,  ///< only a name nothing has: never through a link, never over a file
};

/// Writes `bytes` as the whole file (created, or as `mode` says). The
/// failure reads "cannot write <path>: <error>".
common::Expected<common::Done> write_file(const std::filesystem::path& path, std::string_view bytes,
                                          WriteMode mode = WriteMode::replace);

}  // namespace golden_live
