#pragma once

#include <exception>
#include <filesystem>
#include <utility>

namespace golden_live {

/// A private directory of its own, removed with everything in it (by
/// `remove_tree`, never following links) when its owner goes out of scope:
/// the one temporary-directory type of the suite and of every test tree.
/// Move-only: one owner removes it. Under `--keep-failed`, a directory whose
/// owner is left because its case failed stays, and the case's report says
/// where (a case's sandbox, with the tool's output copied into it).
class TempDirectory {
 public:
  /// Takes ownership of an existing directory.
  explicit TempDirectory(std::filesystem::path path)
      : path_(std::move(path)), exceptions_at_start_(std::uncaught_exceptions()) {}
  TempDirectory(TempDirectory&& other) noexcept
      : path_(std::exchange(other.path_, {})), exceptions_at_start_(other.exceptions_at_start_) {}
  TempDirectory& operator=(TempDirectory&& other) noexcept;
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;
  ~TempDirectory();

  /// The absolute path of the directory; empty once moved from.
  const std::filesystem::path& path() const { return path_; }

 private:
  // Removes the directory, or keeps it for a failed case (above).
  void release() noexcept;

  std::filesystem::path path_;
  // A case fails by throwing: more exceptions in flight at release than at
  // creation means the owner is being left because the case failed.
  int exceptions_at_start_;
};

/// A new empty directory with an unpredictable name and owner-only access in
/// the system temporary directory (TMPDIR on POSIX). Fails the case (or the
/// test) with the system's error when it cannot be made.
TempDirectory temp_directory_or_fail();

}  // namespace golden_live
