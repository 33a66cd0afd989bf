#pragma once

#include <filesystem>
#include <string_view>

#include "common/expected.h"

namespace golden_live {

/// Replaces the contents of the existing regular file `path` with exactly
/// `bytes`, in one step: whoever reads the file, and whatever ends this
/// process, finds the old contents or the new, never a mix. The bytes go to a
/// temporary file beside it (`.<name>.tmp-<random>`), which is flushed to
/// disk and renamed over `path`; the file keeps its permissions. A missing
/// file is an error: nothing is created. A failure names the failing system
/// call, the file and the system's description of the error.
common::Expected<common::Done> replace_existing_file(const std::filesystem::path& path,
                                                     std::string_view bytes);

/// The same for a file that may not exist yet: it is made (on POSIX with
/// mode 0644), or replaced whole as above. For reports that readers pick up
/// while they are being rewritten.
common::Expected<common::Done> write_file_atomically(const std::filesystem::path& path,
                                                     std::string_view bytes);

}  // namespace golden_live
