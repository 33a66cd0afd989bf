/*
 * Lists pending golden files by their names alone and settles them one at a time. pending_goldens
 * pairs each with the golden path it stands for, and accept_pending and reject_pending take such a
 * pair. Accepting writes the bytes to the golden path and then ends in the same removal that
 * rejecting does.
 */
#include "golden/pending_set.h"

#include <algorithm>
#include <string_view>
#include <system_error>

#include "golden/golden_files.h"
#include "system/file_system.h"
#include "system/paths.h"
#include "system/replace_file.h"
#include "system/write_beneath.h"

namespace golden_live {
namespace {

constexpr std::string_view kStreams[] = {"exitcode", "stdout", "stderr"};

// `<name>.<stream>.new` split into its golden file's name and stream.
bool split_pending_name(std::string_view file, PendingGolden& out) {
  constexpr std::string_view suffix = ".new";
  if (file.size() <= suffix.size() || file.substr(file.size() - suffix.size()) != suffix) {
    return false;
  }
  const std::string_view golden = file.substr(0, file.size() - suffix.size());
  // The last dot parts name from stream, so a name may hold dots itself: `a.b.stdout.new` gives
  // `a.b` and `stdout`. A dot at 0, as in `.stdout.new`, would leave an empty name and is refused.
  const std::size_t dot = golden.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  const std::string_view stream = golden.substr(dot + 1);
  if (std::find(std::begin(kStreams), std::end(kStreams), stream) == std::end(kStreams)) {
    return false;
  }
  out.golden_name = std::string(golden.substr(0, dot));
  out.stream = std::string(stream);
  return true;
}

}  // namespace

common::Expected<std::vector<PendingGolden>> pending_goldens(
    const std::filesystem::path& folder, const std::filesystem::path& golden_directory) {
  std::error_code error;
  // symlink_status does not follow a link, so a dangling link at `folder` is not taken for a
  // missing folder: opening it below fails and is reported.
  if (std::filesystem::symlink_status(folder, error).type() ==
      std::filesystem::file_type::not_found) {
    return std::vector<PendingGolden>{};
  }
  std::vector<PendingGolden> files;
  std::filesystem::directory_iterator entries(folder, error);
  for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
    PendingGolden file;
    const std::filesystem::path name = entries->path().filename();
    if (!split_pending_name(path_to_utf8(name), file)) continue;
    file.pending = entries->path();
    file.golden = golden_directory / name.stem();
    files.push_back(std::move(file));
  }
  // A failed open or increment also ends the loop, so without this check a partial list would pass
  // for a complete one.
  if (error) {
    return common::Failure{"cannot read " + path_to_utf8(folder) + ": " + error.message()};
  }
  std::sort(files.begin(), files.end(),
            [](const PendingGolden& a, const PendingGolden& b) { return a.pending < b.pending; });
  return files;
}

common::Expected<common::Done> accept_pending(const PendingGolden& file,
                                              const std::filesystem::path& project_root) {
  std::error_code error;
  if (std::filesystem::is_symlink(std::filesystem::symlink_status(file.pending, error))) {
    return common::Failure{path_to_utf8(file.pending) +
                           " is a link, not a file --pending wrote; reject it"};
  }
  common::Expected<std::string> bytes = read_file_bytes(file.pending);
  if (!bytes)
    return common::Failure{"cannot read " + path_to_utf8(file.pending) + ": " + bytes.error()};
  if (auto made = make_directories_beneath(project_root, std::string(kGoldenDirectoryName));
      !made) {
    return common::Failure{made.error()};
  }
  // The pending file is removed last: a failed write returns with it still in place, so accepting
  // can be tried again.
  if (auto written = write_file_atomically(file.golden, *bytes); !written) {
    return common::Failure{"cannot write " + path_to_utf8(file.golden) + ": " + written.error()};
  }
  return reject_pending(file);
}

common::Expected<common::Done> reject_pending(const PendingGolden& file) {
  std::error_code error;
  std::filesystem::remove(file.pending, error);
  // remove() sets no error for a file that is already gone, so that counts as done.
  if (error) {
    return common::Failure{"cannot remove " + path_to_utf8(file.pending) + ": " + error.message()};
  }
  return common::Done{};
}

}  // namespace golden_live
