#pragma once

// A chain of folders far deeper than any path can name, for the tests of a
// removal that must neither recurse per level nor build a path per entry.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace golden_live_faults {

/// The name of each folder of a deep chain, and of the file at its bottom.
inline constexpr const char* kChainFolder = "d";
inline constexpr const char* kChainLeaf = "leaf";

/// Makes `depth` folders, each inside the one before, the first in `top`,
/// and the file `kChainLeaf` in the last. Each step is taken from the
/// descriptor of the folder before (mkdirat, openat): the chain's path is
/// never named. With `file_at_each_level`, every folder also holds a file
/// `kChainLeaf` beside the next folder. Returns false when a step fails.
inline bool make_deep_chain(const std::filesystem::path& top, long depth,
                            bool file_at_each_level = false) {
  int at = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (long level = 0; at >= 0 && level < depth; ++level) {
    int next = -1;
    if (::mkdirat(at, kChainFolder, 0700) == 0) {
      next = ::openat(at, kChainFolder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (next >= 0 && file_at_each_level) {
      const int file = ::openat(next, kChainLeaf, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (file < 0 || ::close(file) != 0) {
        ::close(next);
        next = -1;
      }
    }
    ::close(at);
    at = next;
  }
  if (at < 0) return false;
  const int leaf = ::openat(at, kChainLeaf, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  const bool made = leaf >= 0 && ::close(leaf) == 0;
  return ::close(at) == 0 && made;
}

}  // namespace golden_live_faults
