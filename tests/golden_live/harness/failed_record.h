#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace golden_live::harness {

/// The record of the cases that failed in the last run that recorded one,
/// which `--rerun-failed` reads: the file `failed_cases` in the state folder
/// (GOLDEN_LIVE_STATE_DIR, else the build tree's). Only the suite writes
/// and reads it; a sealed tool may not write where it lies
/// (`record_folder_problem`), and whatever the file holds is checked line
/// by line before a name of it is used.
class FailedRecord {
 public:
  explicit FailedRecord(std::filesystem::path state_folder);

  /// The record's file.
  const std::filesystem::path& path() const { return path_; }

  /// Replaces the record with `names`, in one step, making the state folder
  /// (not its parents) when it is missing; why it could not otherwise.
  std::optional<std::string> write(const std::vector<std::string>& names) const;

  /// The names the record holds, in its order, or why there are none to
  /// trust: it does not exist, cannot be read, or is not as `write` makes
  /// it ("<file>:<line>: <what>").
  std::variant<std::vector<std::string>, std::string> read() const;

 private:
  std::filesystem::path path_;
};

/// Why the record may not lie in `state_folder`, if it may not: a sealed
/// tool may write there, since it is one of `writable` folders or lies in
/// one, or lies in a sandbox home under `sandbox_parent`.
std::optional<std::string> record_folder_problem(const std::filesystem::path& state_folder,
                                                 const std::vector<std::filesystem::path>& writable,
                                                 const std::filesystem::path& sandbox_parent);

}  // namespace golden_live::harness
