#pragma once

// Writing below a folder without ever leaving it, for what the suite writes
// into a sandbox home before the tool runs (a case file's fixtures). Each
// step is taken from the folder before it, and a link met on the way, the
// last name included, is refused, never followed: a symbolic link, and on
// Windows also a junction or any other reparse point.
#include <filesystem>
#include <string_view>

#include "common/expected.h"

namespace golden_live {

/// Whether `path` itself is a link (as above); false when nothing is there.
bool is_link(const std::filesystem::path& path);

/// Makes the folder `relative` (its parts separated by '/', no "..") below
/// `root`, with every folder on the way that is missing. The failure reads
/// "cannot create directory <root>/<relative>: <call>: <error>", and names
/// the link that was refused.
common::Expected<common::Done> make_directories_beneath(const std::filesystem::path& root,
                                                        const std::filesystem::path& relative);

/// Writes `bytes` as the whole file `relative` below `root`: made, or
/// emptied first when it is a file already; the folders on the way are made
/// as `make_directories_beneath` makes them. The failure reads "cannot write
/// <root>/<relative>: <call>: <error>", and names the link that was refused.
common::Expected<common::Done> write_file_beneath(const std::filesystem::path& root,
                                                  const std::filesystem::path& relative,
                                                  std::string_view bytes);

}  // namespace golden_live
