#pragma once

#include <filesystem>
#include <utility>

namespace golden_live {

/// A private directory of its own, removed with everything in it (by
/// `remove_tree`, never following links) when its owner goes out of scope:
/// the one temporary-directory type of the suite and of every test tree.
/// Move-only: one owner removes it. What cannot be removed at the end of its
/// scope is named on stderr; an owner that reports it elsewhere (a case's
/// sandbox home) takes the directory over with `release` and removes it
/// itself.
class TempDirectory {
 public:
  /// Takes ownership of an existing directory.
  explicit TempDirectory(std::filesystem::path path) : path_(std::move(path)) {}
  TempDirectory(TempDirectory&& other) noexcept : path_(std::exchange(other.path_, {})) {}
  TempDirectory& operator=(TempDirectory&& other) noexcept;
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;
  ~TempDirectory();

  /// The absolute path of the directory; empty once moved from or released.
  const std::filesystem::path& path() const { return path_; }

  /// Gives the directory up without removing it; returns its path.
  std::filesystem::path release() noexcept { return std::exchange(path_, {}); }

 private:
  std::filesystem::path path_;
};

/// A new empty directory with an unpredictable name and owner-only access in
/// the system temporary directory (TMPDIR on POSIX). Fails the case (or the
/// test) with the system's error when it cannot be made.
TempDirectory temp_directory_or_fail();

}  // namespace golden_live
