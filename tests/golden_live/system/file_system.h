#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <variant>

namespace golden_live {

/// Why a file could not be read: the system's description of the error.
struct ReadError {
  std::string description;
};

/// The whole file as bytes.
std::variant<std::string, ReadError> read_file_bytes(const std::filesystem::path& path);

/// The whole file as UTF-8 text, with no lossy decoding. Fails the case with
/// the read error, or when the bytes are not valid UTF-8.
std::string read_text_or_fail(const std::filesystem::path& path);

/// Creates `path` with every missing parent; an existing directory is fine.
/// Fails the case with the file-system error otherwise.
void create_directories_or_fail(const std::filesystem::path& path);

/// Leaves the directory `path` to its owner alone (POSIX mode 0700; nothing
/// to do on Windows, where a profile's folders are private already). Fails
/// the case with the file-system error otherwise.
void make_private_or_fail(const std::filesystem::path& path);

/// How `write_file_or_fail` treats what already has the file's name.
enum class WriteMode {
  replace,   ///< an existing file is truncated and written (a link followed)
  new_file,  ///< only a name nothing has: never through a link, never over a file
};

/// Writes `bytes` as the whole file (created, or as `mode` says). Fails the
/// case with the file-system error otherwise.
void write_file_or_fail(const std::filesystem::path& path, std::string_view bytes,
                        WriteMode mode = WriteMode::replace);

}  // namespace golden_live
