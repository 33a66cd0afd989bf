/*
 * Keeps the names of a run's failed cases in a text file: a fixed header line, then one name a
 * line. `write` builds the whole text before it touches the file, and `read` accepts that same
 * form alone, giving a message instead of names for anything else. The object holds just the path,
 * so the file is all that the two share. `record_folder_problem` stands apart from them and judges
 * a folder before a record is placed in it.
 */
#include "harness/failed_record.h"

#include <algorithm>
#include <system_error>

#include "system/file_system.h"
#include "system/paths.h"
#include "system/replace_file.h"

namespace golden_live::harness {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kRecordName = "failed_cases";
// The first line of every record, so that a file of something else is
// never read as a list of names.
constexpr std::string_view kHeader = "# golden_live: the cases that failed in the last run";
// A record holds names alone; far larger, it is not one this suite wrote.
constexpr std::uintmax_t kLargestRecord = std::uintmax_t{1} << 20;

// The characters of a case name, built-in or read from a case file.
bool is_case_name(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

// Resolves links in the part of the path that exists, so a state folder not made yet can still be
// compared; on an error it only tidies the text of the path.
fs::path real_path(const fs::path& path) {
  std::error_code error;
  fs::path real = fs::weakly_canonical(fs::absolute(path, error), error);
  return error ? path.lexically_normal() : real;
}

// Whether `inner` is `outer` or lies under it, by the paths' components.
bool lies_in(const fs::path& inner, const fs::path& outer) {
  auto o = outer.begin();
  // Whole components are compared, so `/a/bc` does not lie in `/a/b`, as a plain prefix test would
  // say.
  for (auto i = inner.begin(); o != outer.end(); ++i, ++o) {
    if (o->empty()) break;  // a trailing separator
    if (i == inner.end() || *i != *o) return false;
  }
  return true;
}

}  // namespace

FailedRecord::FailedRecord(fs::path state_folder)
    : path_(std::move(state_folder) / path_from_utf8(kRecordName)) {}

std::optional<std::string> FailedRecord::write(const std::vector<std::string>& names) const {
  std::error_code error;
  // A folder that is already there is no error here.
  fs::create_directory(path_.parent_path(), error);
  if (error) {
    return "cannot make the state folder " + path_to_utf8(path_.parent_path()) + ": " +
           error.message();
  }
  std::string text(kHeader);
  text += '\n';
  for (const std::string& name : names) text += name + '\n';
  // Most runs record what the last one did (no failure): rewriting it
  // would cost every run a flush to disk for nothing.
  if (fs::is_regular_file(fs::symlink_status(path_, error))) {
    // A record that cannot be read counts as different and is replaced below.
    const common::Expected<std::string> held = read_file_bytes(path_);
    if (held && *held == text) return std::nullopt;
  }
  auto written = write_file_atomically(path_, text);
  if (!written) return written.error();
  return std::nullopt;
}

std::variant<std::vector<std::string>, std::string> FailedRecord::read() const {
  const std::string shown = path_to_utf8(path_);
  std::error_code error;
  const fs::file_status status = fs::symlink_status(path_, error);
  // The status is that of the path itself, so a symbolic link is refused below as not regular,
  // even when it leads to a good record.
  if (status.type() == fs::file_type::not_found) {
    return "no run has recorded its failed cases yet (" + shown + " does not exist)";
  }
  if (status.type() != fs::file_type::regular) return shown + ": not a regular file";
  if (fs::file_size(path_, error) > kLargestRecord) {
    return shown + ": larger than any record of failed cases";
  }
  const common::Expected<std::string> bytes = read_file_bytes(path_);
  if (!bytes) return "cannot read " + shown + ": " + bytes.error();
  std::string_view rest = *bytes;
  std::vector<std::string> names;
  for (std::size_t line = 1; !rest.empty(); ++line) {
    const std::size_t end = rest.find('\n');
    // `write` ends every line, the last too, so an unfinished line may be a name cut short.
    if (end == std::string_view::npos) {
      return shown + ":" + std::to_string(line) + ": the last line has no line end";
    }
    const std::string_view text = rest.substr(0, end);
    rest.remove_prefix(end + 1);
    if (line == 1) {
      if (text != kHeader) return shown + ":1: not a record of failed cases";
      continue;
    }
    if (!is_case_name(text)) {
      return shown + ":" + std::to_string(line) + ": not a case name";
    }
    // The names stay in the file's order, so a repeat is looked for in the list itself.
    if (std::find(names.begin(), names.end(), text) != names.end()) {
      return shown + ":" + std::to_string(line) + ": " + std::string(text) + " is named twice";
    }
    names.emplace_back(text);
  }
  // An empty file never enters the loop, so its missing header is caught here; a header alone is
  // valid and gives an empty list, meaning no case failed.
  if (bytes->empty()) return shown + ":1: not a record of failed cases";
  return names;
}

std::optional<std::string> record_folder_problem(const fs::path& state_folder,
                                                 const std::vector<fs::path>& writable,
                                                 const fs::path& sandbox_parent) {
  const fs::path folder = real_path(state_folder);
  // These folders are compared as given, while `folder` has its links resolved, so a match needs
  // them in resolved form.
  for (const fs::path& open : writable) {
    if (lies_in(folder, open)) {
      return path_to_utf8(folder) + " lies in the writable folder " + path_to_utf8(open) +
             ", which a sealed tool may write";
    }
  }
  if (!sandbox_parent.empty()) {
    const fs::path parent = real_path(sandbox_parent);
    if (lies_in(folder, parent) && folder != parent) {
      // Only the component just below the parent decides: with parent `/tmp`,
      // `/tmp/golden_live-7/state` is refused and `/tmp/state` is not.
      const std::string first = path_to_utf8(*folder.lexically_relative(parent).begin());
      if (first.rfind("golden_live-", 0) == 0) {
        return path_to_utf8(folder) + " lies in a sandbox home, which its tool may write";
      }
    }
  }
  return std::nullopt;
}

}  // namespace golden_live::harness
