#pragma once

#include <filesystem>

namespace golden_live {

/// Removes `root` and everything below it, ignoring what cannot be removed.
/// Symbolic links are removed, never followed, so nothing outside `root` is
/// touched. Entries without write or search permission are made accessible
/// and removal is tried again.
void remove_tree(const std::filesystem::path& root) noexcept;

}  // namespace golden_live
