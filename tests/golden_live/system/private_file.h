#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>

namespace golden_live {

/// Closes the file when its owner goes.
struct FileCloser {
  void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};

/// An open file that belongs to this process alone.
using PrivateFile = std::unique_ptr<std::FILE, FileCloser>;

/// Opens `path` with the fopen `mode` ("rb" or "wb") so that no child process
/// inherits it: close-on-exec on POSIX, a handle that is not inheritable on
/// Windows. Cases start tools from several threads at once, and a file one
/// case has open while another starts its tool would otherwise stay open in
/// that tool. Null on failure, with errno set.
PrivateFile open_private_file(const std::filesystem::path& path, const char* mode);

/// Creates `path` for writing, as `open_private_file` does, only when
/// nothing has that name yet: never through a link (not even a dangling
/// one), never into an existing file. Null on failure, with errno set
/// (EEXIST when the name is taken).
PrivateFile create_private_file(const std::filesystem::path& path);

}  // namespace golden_live
