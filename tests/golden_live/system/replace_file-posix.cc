// Replacing a file on POSIX: mkstemp beside it, write, fsync, rename. rename
// is atomic within one file system, which the same directory guarantees.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "system/paths.h"
#include "system/replace_file.h"
#include "system/unique_fd.h"
#include "system/write_all.h"

namespace golden_live {
namespace {

std::string failure(const char* call, const std::filesystem::path& path, int error) {
  return std::string(call) + " " + path_to_utf8(path) + ": " +
         std::generic_category().message(error);
}

// Owns the temporary file until it has been renamed into place; removes it on
// every other way out, so a failed replacement leaves nothing behind.
class TemporaryFile {
 public:
  explicit TemporaryFile(std::string name) : name_(std::move(name)) {}
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    fd_.reset();
    if (!renamed_ && created_) ::unlink(name_.c_str());
  }

  /// Creates the file from the template name; errno on failure.
  int create() {
    fd_.reset(::mkstemp(name_.data()));
    if (!fd_) return errno;
    created_ = true;
    return 0;
  }
  int fd() const { return fd_.get(); }
  const std::string& name() const { return name_; }
  /// Closes the descriptor; errno on failure (a delayed write error).
  int close() { return ::close(fd_.release()) == 0 ? 0 : errno; }
  void mark_renamed() { renamed_ = true; }

 private:
  std::string name_;
  UniqueFd fd_;
  bool created_ = false;
  bool renamed_ = false;
};

// The rename survives a power loss only once the directory is on disk too.
// By now the new contents are in place for every reader, so a directory that
// cannot be synced is no reason to report the replacement as failed.
void sync_directory(const std::filesystem::path& directory) {
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Writes `bytes` to a new file beside `path` with permissions `mode`, then
// renames it over `path`.
common::Expected<common::Done> write_beside_and_rename(const std::filesystem::path& path,
                                                       std::string_view bytes, mode_t mode) {
  const std::filesystem::path directory = path.parent_path();
  TemporaryFile temporary((directory / ("." + path.filename().string() + ".tmp-XXXXXX")).string());
  if (const int error = temporary.create()) {
    return common::Failure{failure("mkstemp", temporary.name(), error)};
  }
  // mkstemp makes the file 0600.
  if (::fchmod(temporary.fd(), mode) != 0) {
    return common::Failure{failure("fchmod", temporary.name(), errno)};
  }
  if (const int error = write_all(temporary.fd(), bytes)) {
    return common::Failure{failure("write", temporary.name(), error)};
  }
  if (::fsync(temporary.fd()) != 0)
    return common::Failure{failure("fsync", temporary.name(), errno)};
  if (const int error = temporary.close()) {
    return common::Failure{failure("close", temporary.name(), error)};
  }
  if (::rename(temporary.name().c_str(), path.c_str()) != 0) {
    return common::Failure{failure("rename", temporary.name(), errno)};
  }
  temporary.mark_renamed();
  sync_directory(directory.empty() ? std::filesystem::path(".") : directory);
  return common::Done{};
}

}  // namespace

common::Expected<common::Done> replace_existing_file(const std::filesystem::path& path,
                                                     std::string_view bytes) {
  struct stat existing {};
  if (::stat(path.c_str(), &existing) != 0) return common::Failure{failure("stat", path, errno)};
  if (!S_ISREG(existing.st_mode)) {
    return common::Failure{"cannot replace " + path_to_utf8(path) + ": not a regular file"};
  }
  // The replacement keeps the old file's mode.
  return write_beside_and_rename(path, bytes, existing.st_mode & 07777);
}

common::Expected<common::Done> write_file_atomically(const std::filesystem::path& path,
                                                     std::string_view bytes) {
  struct stat existing {};
  if (::stat(path.c_str(), &existing) != 0) {
    if (errno != ENOENT) return common::Failure{failure("stat", path, errno)};
    return write_beside_and_rename(path, bytes, 0644);
  }
  if (!S_ISREG(existing.st_mode)) {
    return common::Failure{"cannot replace " + path_to_utf8(path) + ": not a regular file"};
  }
  return write_beside_and_rename(path, bytes, existing.st_mode & 07777);
}

}  // namespace golden_live
