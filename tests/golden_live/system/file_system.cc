#include "system/file_system.h"

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "system/paths.h"
#include "system/private_file.h"
#include "text/utf8.h"

namespace golden_live {
namespace {

std::string errno_description(int error, const char* fallback) {
  return error != 0 ? std::generic_category().message(error) : fallback;
}

}  // namespace

common::Expected<std::string> read_file_bytes(const std::filesystem::path& path) {
  // The kind is checked before opening: opening a named pipe that a tool left
  // in the sandbox would wait for a writer forever, and opening a directory
  // succeeds on some systems while reading it does not.
  std::error_code status_error;
  const std::filesystem::file_status status = std::filesystem::status(path, status_error);
  if (std::filesystem::is_directory(status)) {
    return common::Failure{std::generic_category().message(EISDIR)};
  }
  if (!status_error && !std::filesystem::is_regular_file(status)) {
    return common::Failure{"not a regular file"};
  }
  errno = 0;
  const PrivateFile in = open_private_file(path, "rb");
  if (!in) return common::Failure{errno_description(errno, "cannot open the file")};
  std::error_code size_error;
  std::string bytes;
  const auto size = std::filesystem::file_size(path, size_error);
  if (!size_error) bytes.reserve(static_cast<std::size_t>(size));
  char block[64 * 1024];
  for (;;) {
    const std::size_t n = std::fread(block, 1, sizeof block, in.get());
    bytes.append(block, n);
    if (n < sizeof block) break;
  }
  if (std::ferror(in.get())) {
    return common::Failure{errno_description(errno, "cannot read the file")};
  }
  return bytes;
}

common::Expected<std::string> read_text_file(const std::filesystem::path& path) {
  common::Expected<std::string> bytes = read_file_bytes(path);
  if (!bytes) return common::Failure{"cannot read " + path_to_utf8(path) + ": " + bytes.error()};
  if (!is_valid_utf8(*bytes)) {
    return common::Failure{"cannot read " + path_to_utf8(path) + " as text: it is not valid UTF-8"};
  }
  return bytes;
}

common::Expected<common::Done> make_private(const std::filesystem::path& path) {
#ifndef _WIN32
  std::error_code error;
  std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace, error);
  if (error) {
    return common::Failure{"cannot make directory " + path_to_utf8(path) +
                           " private: " + error.message()};
  }
#else
  (void)path;
#endif
  return common::Done{};
}

common::Expected<common::Done> make_directories(const std::filesystem::path& path) {
  std::error_code error;
  // The usual folder, one whose parent exists, takes one mkdir; the walk up
  // the path (a stat for each level) only when that fails.
  if (std::filesystem::create_directory(path, error) || !error) return common::Done{};
  error.clear();
  std::filesystem::create_directories(path, error);
  if (error) {
    return common::Failure{"cannot create directory " + path_to_utf8(path) + ": " +
                           error.message()};
  }
  return common::Done{};
}

common::Expected<common::Done> write_file(const std::filesystem::path& path, std::string_view bytes,
                                          WriteMode mode) {
  errno = 0;
  PrivateFile out =
      mode == WriteMode::new_file ? create_private_file(path) : open_private_file(path, "wb");
  bool written = false;
  if (out) {
    // An empty view may hold no buffer at all, which fwrite must not be given.
    written =
        bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), out.get()) == bytes.size();
    // Closing flushes; a full disk may only show there.
    written = std::fclose(out.release()) == 0 && written;
  }
  if (!written) {
    return common::Failure{"cannot write " + path_to_utf8(path) + ": " +
                           errno_description(errno, "write failed")};
  }
  return common::Done{};
}

}  // namespace golden_live
