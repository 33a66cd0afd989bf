#pragma once

// Windows only: the one owner of a kernel handle (the counterpart of UniqueFd).
#include <windows.h>

#include <utility>

namespace golden_live {

/// Owns one kernel handle, closed when the owner goes. The system has two
/// values for "no handle": CreateFileW fails with INVALID_HANDLE_VALUE, most
/// other calls (OpenProcess, CreateJobObjectW, ...) with null. Either holds
/// none, and get() then gives null: INVALID_HANDLE_VALUE is also the
/// pseudo-handle of the current process, which a wait would wait on for ever.
/// Move-only.
class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(HANDLE handle) : handle_(normalised(handle)) {}
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) reset(std::exchange(other.handle_, nullptr));
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  ~UniqueHandle() { reset(); }

  /// The handle held, or null.
  HANDLE get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }
  /// Closes the handle held, if any, and holds `handle` instead.
  void reset(HANDLE handle = nullptr) {
    if (handle_ != nullptr) ::CloseHandle(handle_);
    handle_ = normalised(handle);
  }

 private:
  static HANDLE normalised(HANDLE handle) {
    return handle == INVALID_HANDLE_VALUE ? nullptr : handle;
  }

  HANDLE handle_ = nullptr;
};

}  // namespace golden_live
