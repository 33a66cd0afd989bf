#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "common/expected.h"

namespace golden_live {

/// A pending golden file that `--pending` wrote, and the golden file it
/// would replace.
struct PendingGolden {
  std::filesystem::path pending;  ///< `<folder>/<name>.<stream>.new`
  std::filesystem::path golden;   ///< `<golden directory>/<name>.<stream>`
  std::string golden_name;        ///< `<name>`, what cases name
  std::string stream;             ///< "exitcode", "stdout" or "stderr"
};

/// The pending files in `folder` (beside the golden files, or a `--pending`
/// folder), sorted by name, each with its golden file in
/// `golden_directory`; none when `folder` does not exist. Links count by
/// their own names. The error names the folder.
common::Expected<std::vector<PendingGolden>> pending_goldens(
    const std::filesystem::path& folder, const std::filesystem::path& golden_directory);

/// Makes the pending file the golden file in one step (a temporary file
/// beside it, flushed, renamed over it: a link there is replaced, never
/// written through), then removes the pending file. A pending file that is
/// a link is refused: its bytes would come from wherever it points.
/// `project_root`: the golden directory is made beneath it when missing.
common::Expected<common::Done> accept_pending(const PendingGolden& file,
                                              const std::filesystem::path& project_root);

/// Removes the pending file (a link by itself).
common::Expected<common::Done> reject_pending(const PendingGolden& file);

}  // namespace golden_live
