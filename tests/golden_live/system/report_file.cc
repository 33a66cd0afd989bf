#include "system/report_file.h"

#include <cerrno>
#include <fstream>
#include <system_error>

#include "system/paths.h"
#include "system/private_file.h"
#include "system/replace_file.h"

namespace golden_live {
namespace {

namespace fs = std::filesystem;

// Windows's null device (`--junit NUL`), which takes whatever is written as
// /dev/null does, but neither has a status nor can be renamed over.
bool null_device(const fs::path& path) {
#ifdef _WIN32
  return is_windows_device_name(path_to_utf8(path.filename()));
#else
  (void)path;
  return false;
#endif
}

// Whether the file at `path` is replaced whole, rather than written through.
bool replaced_whole(const fs::path& path, const fs::file_status& own) {
  if (null_device(path)) return false;
  return own.type() == fs::file_type::not_found || own.type() == fs::file_type::regular;
}

}  // namespace

std::optional<std::string> report_file_problem(const fs::path& path) {
  std::error_code error;
  const fs::file_status own = fs::symlink_status(path, error);
  if (null_device(path)) return std::nullopt;
  if (error && own.type() != fs::file_type::not_found) {
    return "cannot use " + path_to_utf8(path) + ": " + error.message();
  }
  if (fs::is_directory(path, error)) return path_to_utf8(path) + " is a directory";
  if (!replaced_whole(path, own)) return std::nullopt;
  const fs::path folder = path.parent_path();
  if (folder.empty()) return std::nullopt;
  error.clear();
  fs::create_directories(folder, error);
  if (error) return "cannot create directory " + path_to_utf8(folder) + ": " + error.message();
  // A file made and removed again: the one sure test that the folder takes
  // the report, whatever its permissions, mounts or the user's privileges.
  // Made only where nothing has its name, so nothing there is written over.
  const fs::path probe = folder / (".golden_live-probe-" + path.filename().string());
  errno = 0;
  const bool made = create_private_file(probe) != nullptr;
  const int cause = errno;
  if (made) {
    fs::remove(probe, error);
    return std::nullopt;
  }
  if (cause == EEXIST) return std::nullopt;  // someone else's name: no verdict
  return "cannot write into directory " + path_to_utf8(folder) + ": " +
         std::generic_category().message(cause);
}

std::optional<std::string> write_report_file(const fs::path& path, std::string_view bytes) {
  std::error_code error;
  if (replaced_whole(path, fs::symlink_status(path, error))) {
    const common::Expected<common::Done> written = write_file_atomically(path, bytes);
    if (!written) return written.error();
    return std::nullopt;
  }
  errno = 0;
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (file) file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (file) file.flush();
  if (file) return std::nullopt;
  const int cause = errno;
  return "cannot write " + path_to_utf8(path) + ": " +
         (cause != 0 ? std::generic_category().message(cause) : "write failed");
}

}  // namespace golden_live
