#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace golden_live {

/// Removes `root` and everything below it, and never anything outside it.
/// Links of every kind (symbolic links; on Windows also junctions and other
/// reparse points) are removed themselves, never entered, and nothing is
/// changed through them; a `root` that is itself a link is removed as a link.
/// An entry that lacks the access its removal needs gets that access first
/// (only entries inside the tree). On Windows an entry another process holds
/// open is retried for a moment.
/// Returns none when `root` is gone (a missing `root` included); else what
/// was left: how many entries could not be removed, and the first of them
/// with the failing system call and the system's error.
[[nodiscard]] std::optional<std::string> remove_tree(const std::filesystem::path& root) noexcept;

}  // namespace golden_live
