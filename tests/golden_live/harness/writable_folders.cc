/*
 * Gathers folders from the options and from three environment variables, each paired with the name
 * of its source, and turns them into real paths without duplicates. Every candidate goes through
 * the same check against the project's golden folder, so a refusal can name the source and the
 * text as given. The first refusal ends the whole call, and no partial list is returned.
 */
#include "harness/writable_folders.h"

#include <algorithm>
#include <string>
#include <system_error>
#include <utility>

#include "system/paths.h"
#include "system/tool_location.h"
#include "text/escape.h"

namespace golden_live::harness {
namespace {

namespace fs = std::filesystem;

// Whether `path` is `folder` or lies in it; both real paths.
bool inside(const fs::path& path, const fs::path& folder) {
  // Compares whole path components, not characters: /a/bc is not inside /a/b, since "bc" and "b"
  // differ, while /a/b is inside itself because every component of the folder is matched.
  const auto [end, _] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  return end == folder.end();
}

// One folder asked for by `source`, checked: its real path, or why not.
std::variant<fs::path, UsageError> checked_folder(const std::string& source,
                                                  const std::string& text, const fs::path& golden) {
  const auto refuse = [&](const std::string& why) {
    return UsageError{source + ": " + quoted_bytes(text) + ": " + why};
  };
  if (text.empty()) return refuse("the folder is empty");
  if (std::any_of(text.begin(), text.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; })) {
    return refuse("the folder's name holds a control character");
  }
  std::error_code error;
  // Resolves links and ".." and fails when the path does not exist. The two containment tests
  // below need this, as they compare components only and would miss a link that leads into the
  // golden folder.
  const fs::path real = fs::canonical(path_from_utf8(text), error);
  if (error) return refuse("no such folder (" + error.message() + ")");
  if (!fs::is_directory(real, error)) return refuse("not a folder");
  if (inside(real, golden)) {
    return refuse("it lies in the golden folder " + path_to_utf8(golden) +
                  ", which a tool must not write");
  }
  if (inside(golden, real)) {
    return refuse("the golden folder " + path_to_utf8(golden) +
                  " lies in it, so a tool could write its own expectations");
  }
  return real;
}

}  // namespace

std::variant<std::vector<fs::path>, UsageError> writable_folders(
    const Options& options, const EnvironmentLookup& variable) {
  std::vector<std::pair<std::string, std::string>> asked;  // source, folder
  for (const std::string& folder : options.writable) asked.emplace_back("--writable", folder);
  if (auto list = variable("GOLDEN_LIVE_WRITABLE")) {
    for (std::string& folder : split_path_list(*list)) {
      asked.emplace_back("GOLDEN_LIVE_WRITABLE", std::move(folder));
    }
  }
  // A relative one names a place in the tool's own working folder, which
  // lies in its sandbox anyway.
  if (auto prefix = variable("GCOV_PREFIX"); prefix && path_from_utf8(*prefix).is_absolute()) {
    asked.emplace_back("GCOV_PREFIX", *prefix);
  }
  if (auto file = variable("LLVM_PROFILE_FILE"); file && path_from_utf8(*file).is_absolute()) {
    // The variable names a file, so its folder is what gets asked for: /cov/run.profraw asks for
    // /cov.
    asked.emplace_back("LLVM_PROFILE_FILE", path_to_utf8(path_from_utf8(*file).parent_path()));
  }

  std::error_code error;
  const fs::path golden_given =
      project_root(options.settings.project) / "tests" / "golden" / "live";
  // Unlike `canonical`, this accepts a golden folder that does not exist yet: the part that exists
  // is resolved and the rest is appended, so it still compares with the real paths of the
  // candidates.
  fs::path golden = fs::weakly_canonical(golden_given, error);
  if (error) golden = golden_given.lexically_normal();
  std::vector<fs::path> folders;
  for (const auto& [source, text] : asked) {
    auto checked = checked_folder(source, text, golden);
    if (auto* usage = std::get_if<UsageError>(&checked)) return *usage;
    fs::path& real = std::get<fs::path>(checked);
    // Compares resolved paths, so two spellings of one folder, or a link and its target, give one
    // entry, at the place of the first.
    if (std::find(folders.begin(), folders.end(), real) == folders.end()) {
      folders.push_back(std::move(real));
    }
  }
  return folders;
}

}  // namespace golden_live::harness
