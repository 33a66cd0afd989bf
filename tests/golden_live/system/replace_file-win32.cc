// Replacing a file on Windows: a new file beside it, written and flushed,
// then moved over the old one with MOVEFILE_REPLACE_EXISTING, which NTFS
// performs as one rename.
#include <cstdint>
#include <random>

#include "system/paths.h"
#include "system/replace_file.h"
#include "system/system_error.h"  // brings <windows.h>
#include "system/unique_handle-win32.h"
#include "system/write_all.h"

namespace golden_live {
namespace {

std::string failure(const char* call, const std::filesystem::path& path, DWORD error) {
  return os_error(call, error) + " (" + path_to_utf8(path) + ")";
}

// 64 bits from the system's random source, as hex.
std::wstring random_suffix() {
  std::random_device source;
  const std::uint64_t bits = (static_cast<std::uint64_t>(source()) << 32) ^ source();
  std::wstring suffix;
  for (int shift = 60; shift >= 0; shift -= 4) suffix += L"0123456789abcdef"[(bits >> shift) & 0xF];
  return suffix;
}

// Owns the temporary file until it has been moved into place; deletes it on
// every other way out, so a failed replacement leaves nothing behind.
class TemporaryFile {
 public:
  explicit TemporaryFile(std::filesystem::path path) : path_(std::move(path)) {}
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    handle_.reset();  // a file still open cannot be deleted
    if (created_ && !moved_) ::DeleteFileW(path_.c_str());
  }

  /// Creates the file, which must not exist yet; the error on failure.
  DWORD create() {
    handle_.reset(::CreateFileW(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle_) return ::GetLastError();
    created_ = true;
    return ERROR_SUCCESS;
  }
  HANDLE handle() const { return handle_.get(); }
  const std::filesystem::path& path() const { return path_; }
  void close() { handle_.reset(); }
  void mark_moved() { moved_ = true; }

 private:
  std::filesystem::path path_;
  UniqueHandle handle_;
  bool created_ = false;
  bool moved_ = false;
};

// Writes `bytes` to a new file beside `path`, then moves it over `path`.
common::Expected<common::Done> write_beside_and_move(const std::filesystem::path& path,
                                                     std::string_view bytes) {
  TemporaryFile temporary(path.parent_path() /
                          (L"." + path.filename().wstring() + L".tmp-" + random_suffix()));
  if (const DWORD error = temporary.create()) {
    return common::Failure{failure("CreateFileW", temporary.path(), error)};
  }
  if (const DWORD error = write_all(temporary.handle(), bytes)) {
    return common::Failure{failure("WriteFile", temporary.path(), error)};
  }
  if (!::FlushFileBuffers(temporary.handle())) {
    return common::Failure{failure("FlushFileBuffers", temporary.path(), ::GetLastError())};
  }
  temporary.close();
  // MoveFileExW refuses to replace a read-only file; its error is reported as is.
  if (!::MoveFileExW(temporary.path().c_str(), path.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return common::Failure{failure("MoveFileExW", path, ::GetLastError())};
  }
  temporary.mark_moved();
  return common::Done{};
}

// Done for an existing regular file; a failure for anything else that is
// there, or for a path that cannot be looked at.
common::Expected<common::Done> check_regular(const std::filesystem::path& path, DWORD attributes) {
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    return common::Failure{failure("GetFileAttributesW", path, ::GetLastError())};
  }
  if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) {
    return common::Failure{"cannot replace " + path_to_utf8(path) + ": not a regular file"};
  }
  return common::Done{};
}

}  // namespace

common::Expected<common::Done> replace_existing_file(const std::filesystem::path& path,
                                                     std::string_view bytes) {
  if (auto regular = check_regular(path, ::GetFileAttributesW(path.c_str())); !regular) {
    return regular;
  }
  return write_beside_and_move(path, bytes);
}

common::Expected<common::Done> write_file_atomically(const std::filesystem::path& path,
                                                     std::string_view bytes) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  const bool missing =
      attributes == INVALID_FILE_ATTRIBUTES && ::GetLastError() == ERROR_FILE_NOT_FOUND;
  if (!missing) {
    if (auto regular = check_regular(path, attributes); !regular) return regular;
  }
  return write_beside_and_move(path, bytes);
}

}  // namespace golden_live
