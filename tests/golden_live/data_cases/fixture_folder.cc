/*
 * Finds links in a fixture folder and copies such a folder into a sandbox home. Both jobs walk the
 * tree and stop at the first link: the search returns its path, the copy fails the case. The copy
 * looks again for itself, since the folder may have changed in between.
 */
#include "data_cases/fixture_folder.h"

#include <system_error>

#include "check/failure.h"
#include "system/file_system.h"
#include "system/paths.h"
#include "system/write_beneath.h"

namespace golden_live::data_cases {
namespace {

namespace fs = std::filesystem;

// The relative path `path` as a case file writes one: its parts in UTF-8,
// separated by '/'.
std::string as_written(const fs::path& path) {
  std::string text;
  for (const fs::path& part : path) text += (text.empty() ? "" : "/") + path_to_utf8(part);
  return text;
}

}  // namespace

std::optional<std::string> link_in_fixture_folder(const fs::path& case_folder,
                                                  const std::string& relative) {
  // The case folder itself is not tested. For "files/out" the loop tests `files`, then
  // `files/out`.
  fs::path reached = case_folder;
  for (const fs::path& part : path_from_utf8(relative)) {
    reached /= part;
    if (is_link(reached)) return as_written(reached.lexically_relative(case_folder));
  }
  // The walk ends at the first link, before it would enter one.
  std::error_code error;
  // A listing error ends the walk as well and gives none; the copy is what reports a folder that
  // cannot be listed.
  for (fs::recursive_directory_iterator entry(reached, error), end; !error && entry != end;
       entry.increment(error)) {
    if (is_link(entry->path())) return as_written(entry->path().lexically_relative(case_folder));
  }
  return std::nullopt;
}

void copy_fixture_folder(const fs::path& from, const fs::path& home, const fs::path& to) {
  // Made up front, so that an empty fixture folder still appears in the home.
  value_or_fail(make_directories_beneath(home, to));
  // The code after each call relies on `fail` not returning, as where `*bytes` is read below.
  const auto cannot = [&](const fs::path& entry, const std::string& why) {
    fail("cannot copy the fixture folder " + path_to_utf8(from) + " into " +
         path_to_utf8(home / to) + ": " + path_to_utf8(entry) + " " + why);
  };
  std::error_code error;
  fs::recursive_directory_iterator entry(from, error);
  // The walk ends at the first link, before it would enter one.
  for (const fs::recursive_directory_iterator end; !error && entry != end; entry.increment(error)) {
    const fs::path& source = entry->path();
    if (is_link(source)) cannot(source, "is a link; a fixture folder holds folders and files only");
    // With `from` as `/c/files` and `to` as `data`, `/c/files/a/b.txt` goes to `data/a/b.txt`.
    const fs::path target = to / source.lexically_relative(from);
    std::error_code ignored;
    const fs::file_type type = fs::symlink_status(source, ignored).type();
    if (type == fs::file_type::directory) {
      // The iterator yields a folder before its contents, so a file's parent is there when the
      // file is written.
      value_or_fail(make_directories_beneath(home, target));
    } else if (type == fs::file_type::regular) {
      const common::Expected<std::string> bytes = read_file_bytes(source);
      if (!bytes) cannot(source, "cannot be read: " + bytes.error());
      value_or_fail(write_file_beneath(home, target, *bytes));
    } else {
      cannot(source, "is neither a folder nor a file");
    }
  }
  // An error also ends the loop, and without this test a partial copy would pass for a whole one.
  if (error) cannot(from, "cannot be listed: " + error.message());
}

}  // namespace golden_live::data_cases
