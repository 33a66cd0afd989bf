/*
 * Recognises the marker line that opens a pattern text, and gathers the values patterns are
 * matched with from the running case, its sandbox and the project's redaction file.
 */
#include "golden/case_patterns.h"

#include <chrono>
#include <string>

#include "check/failure.h"
#include "golden/golden_files.h"
#include "golden/redaction_file.h"
#include "system/environment.h"
#include "system/paths.h"

namespace golden_live {
namespace {

#ifdef _WIN32
constexpr std::string_view kExecutableSuffix = ".exe";
#else
constexpr std::string_view kExecutableSuffix = "";
#endif

}  // namespace

// The marker must fill the first line: followed by anything but a newline or the end, it gives an
// empty view. The result points into `bytes`.
std::string_view patterns_marker_of(std::string_view bytes) {
  if (bytes.substr(0, kPatternsMarker.size()) != kPatternsMarker) return {};
  const std::string_view rest = bytes.substr(kPatternsMarker.size());
  if (rest.empty()) return bytes;
  if (rest.front() == '\n') return bytes.substr(0, kPatternsMarker.size() + 1);
  return {};
}

PatternValues case_pattern_values(const CaseContext& context) {
  const std::filesystem::path root = project_root(context.settings().project);
  // The start is rounded down because a time written in whole seconds would otherwise seem too
  // early: 12:00:05.7 becomes 12:00:05.
  PatternValues values{
      .sandbox = path_to_utf8(context.sandbox_home()),
      .root = path_to_utf8(root),
      .exe = std::string(kExecutableSuffix),
      .pid = std::to_string(current_process_id()),
      .earliest = std::chrono::floor<std::chrono::seconds>(context.started()),
      .latest = std::chrono::system_clock::now(),
      .redactions = value_or_fail(read_redaction_file(root / kGoldenDirectoryName)),
  };
  // The case's own redactions follow the project's.
  const std::vector<Redaction>& own = context.patterns().redactions;
  values.redactions.insert(values.redactions.end(), own.begin(), own.end());
  return values;
}

}  // namespace golden_live
