#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

namespace golden_live {

/// A throw-away home directory for one case, removed with everything in it
/// when the owner goes out of scope, whether the case passed or failed.
class SandboxHome {
 public:
  /// Takes ownership of an existing directory.
  explicit SandboxHome(std::filesystem::path path) : path_(std::move(path)) {}
  SandboxHome(SandboxHome&& other) noexcept : path_(std::exchange(other.path_, {})) {}
  SandboxHome& operator=(SandboxHome&& other) noexcept;
  SandboxHome(const SandboxHome&) = delete;
  SandboxHome& operator=(const SandboxHome&) = delete;
  ~SandboxHome();

  /// The absolute path of the directory.
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

/// The text of `.claude/settings.json` for the tool path `tool`: one line,
/// no line end, backslashes in `tool` turned into forward slashes and
/// nothing else escaped.
std::string settings_text(std::string_view tool);

/// A new sandbox home holding only `.claude/settings.json`, in the run's
/// sandbox folder (`TEST_TMPDIR`) or else the system temporary directory.
/// Fails the case with the system's error if any step fails; what was
/// already made is removed.
SandboxHome sandbox_home();

}  // namespace golden_live
