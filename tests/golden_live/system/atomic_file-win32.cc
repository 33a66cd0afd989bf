/*
 * Replaces a file's contents in one step, so that a reader of the target finds the old bytes or
 * the new ones, not a half-written mix. The bytes go to a new file beside the target, are flushed
 * and closed, and only then is that file moved over the target. An error at any step returns as
 * text, and the destructor of `TemporaryFile` deletes the leftover.
 */
#include <algorithm>
#include <atomic>

#include "system/atomic_file.h"
#include "system/environment.h"
#include "system/paths.h"
#include "text/wide_text-win32.h"

namespace golden_live {
namespace {

// `error` is passed as a value because building the text may itself make system calls that
// overwrite the thread's last error.
std::string os_error_on(const char* call, const std::filesystem::path& file, DWORD error) {
  return std::string(call) + " " + path_to_utf8(file) + ": " + system_message(error);
}

// The new file beside the target: same folder, so the move stays on one
// volume; the process id and a counter keep concurrent writers apart.
std::filesystem::path temporary_beside(const std::filesystem::path& path) {
  static std::atomic<unsigned> counter{0};
  std::filesystem::path temporary = path;
  temporary += ".tmp-" + std::to_string(current_process_id()) + "-" + std::to_string(++counter);
  return temporary;
}

// Owns the new file until it has been moved into place.
class TemporaryFile {
 public:
  explicit TemporaryFile(std::filesystem::path path) : path_(std::move(path)) {}
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    // Close comes first: the file was opened with share mode 0, so deleting it while the handle is
    // open would fail.
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
    // Without `created_`, a name clash in `create` would delete a file that belongs to someone
    // else.
    if (created_ && !moved_) ::DeleteFileW(path_.c_str());
  }

  std::optional<std::string> create() {
    // CREATE_NEW: never write through a file someone else put there.
    handle_ = ::CreateFileW(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle_ == INVALID_HANDLE_VALUE) return os_error_on("CreateFileW", path_, ::GetLastError());
    created_ = true;
    return std::nullopt;
  }

  std::optional<std::string> write_and_close(std::string_view bytes) {
    while (!bytes.empty()) {
      // `WriteFile` takes a 32-bit length, so larger input goes in pieces of at most 1 GiB: 2.5
      // GiB takes three full writes, of 1, 1 and 0.5 GiB.
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
      DWORD written = 0;
      if (!::WriteFile(handle_, bytes.data(), chunk, &written, nullptr)) {
        return os_error_on("WriteFile", path_, ::GetLastError());
      }
      bytes.remove_prefix(written);
    }
    if (!::FlushFileBuffers(handle_))
      return os_error_on("FlushFileBuffers", path_, ::GetLastError());
    const HANDLE handle = handle_;
    // Cleared before the close, so that the destructor does not close the same handle again if
    // `CloseHandle` reports an error.
    handle_ = INVALID_HANDLE_VALUE;
    if (!::CloseHandle(handle)) return os_error_on("CloseHandle", path_, ::GetLastError());
    return std::nullopt;
  }

  std::optional<std::string> move_to(const std::filesystem::path& target) {
    if (!::MoveFileExW(path_.c_str(), target.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return os_error_on("MoveFileExW", target, ::GetLastError());
    }
    // From here the temporary name is gone, and the destructor must not try to delete it.
    moved_ = true;
    return std::nullopt;
  }

 private:
  std::filesystem::path path_;
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  bool created_ = false;
  bool moved_ = false;
};

}  // namespace

std::optional<std::string> write_file_atomically(const std::filesystem::path& path,
                                                 std::string_view bytes) {
  TemporaryFile file(temporary_beside(path));
  if (auto error = file.create()) return error;
  if (auto error = file.write_and_close(bytes)) return error;
  return file.move_to(path);
}

}  // namespace golden_live
