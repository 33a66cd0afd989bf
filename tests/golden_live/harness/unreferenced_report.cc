/*
 * Merges the golden files that the cases of a run read into one set, asks for the files of the
 * folder outside that set, and writes their names as one line. The mode decides what follows: the
 * run fails, the files are deleted, or the line is all. The result is true when the run must fail.
 */
#include "harness/unreferenced_report.h"

#include <set>
#include <string>
#include <system_error>

#include "golden/golden_files.h"
#include "golden/unreferenced_files.h"
#include "system/paths.h"

namespace golden_live::harness {

bool report_unreferenced(UnreferencedGolden mode, const std::filesystem::path& directory,
                         const std::vector<CaseOutcome>& outcomes, std::ostream& out) {
  std::set<std::string> read;
  for (const CaseOutcome& outcome : outcomes) {
    read.insert(outcome.golden_files_read.begin(), outcome.golden_files_read.end());
  }
  const common::Expected<std::vector<std::string>> found =
      unreferenced_golden_files(directory, read);
  if (!found) {
    out << "unreferenced golden files: not judged: " << found.error() << '\n';
    // Without a list nothing can be judged, so this fails the run in every mode.
    return true;
  }
  if (found->empty()) return false;
  bool failed = mode == UnreferencedGolden::fail;
  std::string names;
  std::string errors;
  for (const std::string& name : *found) {
    names += (names.empty() ? "" : ", ") + std::string(kGoldenDirectoryName) + "/" + name;
    if (mode != UnreferencedGolden::remove) continue;
    std::error_code error;
    // The overload with an error code does not throw, so one file that cannot be deleted leaves
    // the loop free to try the rest.
    std::filesystem::remove(directory / path_from_utf8(name), error);
    if (error) {
      errors += "cannot remove " + path_to_utf8(directory / path_from_utf8(name)) + ": " +
                error.message() + '\n';
      failed = true;
    }
  }
  out << (mode == UnreferencedGolden::remove ? "deleted " : "") << "unreferenced golden files: "
      << names << '\n'
      << errors << std::flush;
  return failed;
}

}  // namespace golden_live::harness
