/*
 * Keeps the proposed replacement of a golden file in a separate ".new" file, leaving the golden
 * file untouched. Writing and removing both derive the path from the same function, so a later
 * check with the same settings finds what an earlier one left. Neither raises a failure: a write
 * reports its outcome as text for the caller's message, a removal as a warning on the case.
 */
#include "golden/pending_files.h"

#include <system_error>

#include "golden/golden_files.h"
#include "system/paths.h"
#include "system/replace_file.h"

namespace golden_live {
namespace {

// The pending file as failures name it: beside the golden file, relative to
// the project root; in a pending directory, as that was given.
std::string shown_pending(const SuiteSettings& settings, const std::filesystem::path& path) {
  if (!settings.pending_directory.empty()) return path_to_utf8(path);
  return std::string(kGoldenDirectoryName) + "/" + path_to_utf8(path.filename());
}

}  // namespace

std::filesystem::path pending_file(const SuiteSettings& settings,
                                   const std::filesystem::path& golden) {
  std::filesystem::path name = golden.filename();
  // Appended to the whole name, not put in place of the extension, so "a.stdout" and "a.stderr"
  // get separate pending files.
  name += ".new";
  if (settings.pending_directory.empty()) return golden.parent_path() / name;
  return settings.pending_directory / name;
}

std::string write_pending(const SuiteSettings& settings, const std::filesystem::path& golden,
                          std::string_view bytes) {
  // Empty text lets callers append the result whether or not pending files were asked for.
  if (!settings.pending) return {};
  const std::filesystem::path path = pending_file(settings, golden);
  std::error_code error;
  // A directory that already exists is no error here.
  std::filesystem::create_directories(path.parent_path(), error);
  if (error) {
    return "\n  pending: cannot create " + path_to_utf8(path.parent_path()) + ": " +
           error.message();
  }
  if (auto written = write_file_atomically(path, bytes); !written) {
    return "\n  pending: cannot write " + path_to_utf8(path) + ": " + written.error();
  }
  return "\n  pending: " + shown_pending(settings, path);
}

void remove_stale_pending(CaseContext& context, const std::filesystem::path& golden) {
  const std::filesystem::path path = pending_file(context.settings(), golden);
  std::error_code error;
  // Looked at first: on a read-only mount even removing nothing fails.
  if (std::filesystem::symlink_status(path, error).type() == std::filesystem::file_type::not_found) {
    return;
  }
  std::filesystem::remove(path, error);
  if (error) {
    context.add_warning("cannot remove the stale " + path_to_utf8(path) + ": " + error.message());
  }
}

}  // namespace golden_live
