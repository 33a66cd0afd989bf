#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>

#include "system/atomic_file.h"
#include "system/environment.h"

namespace golden_live {
namespace {

std::string os_error(const char* call, const std::filesystem::path& file, int error) {
  return std::string(call) + " " + file.string() + ": " + std::generic_category().message(error);
}

// The new file beside the target: same folder, so the rename stays on one
// file system; the process id and a counter keep concurrent writers apart.
std::filesystem::path temporary_beside(const std::filesystem::path& path) {
  static std::atomic<unsigned> counter{0};
  std::filesystem::path temporary = path;
  temporary += ".tmp-" + std::to_string(current_process_id()) + "-" + std::to_string(++counter);
  return temporary;
}

// Owns the new file until it has been renamed into place.
class TemporaryFile {
 public:
  explicit TemporaryFile(std::filesystem::path path) : path_(std::move(path)) {}
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (fd_ >= 0) ::close(fd_);
    if (created_ && !renamed_) ::unlink(path_.c_str());
  }

  std::optional<std::string> create() {
    // O_EXCL: never write through a file or link someone else put there.
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ < 0) return os_error("open", path_, errno);
    created_ = true;
    return std::nullopt;
  }

  std::optional<std::string> write_and_close(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return os_error("write", path_, errno);
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    if (::fsync(fd_) != 0) return os_error("fsync", path_, errno);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) return os_error("close", path_, errno);
    return std::nullopt;
  }

  std::optional<std::string> rename_to(const std::filesystem::path& target) {
    if (::rename(path_.c_str(), target.c_str()) != 0) return os_error("rename", target, errno);
    renamed_ = true;
    return std::nullopt;
  }

 private:
  std::filesystem::path path_;
  int fd_ = -1;
  bool created_ = false;
  bool renamed_ = false;
};

}  // namespace

std::optional<std::string> write_file_atomically(const std::filesystem::path& path,
                                                 std::string_view bytes) {
  TemporaryFile file(temporary_beside(path));
  if (auto error = file.create()) return error;
  if (auto error = file.write_and_close(bytes)) return error;
  return file.rename_to(path);
}

}  // namespace golden_live
