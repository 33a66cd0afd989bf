#include "data_cases/case_folder.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <variant>

#include "data_cases/case_file.h"
#include "data_cases/data_case.h"
#include "golden/golden_files.h"
#include "golden/pattern_files.h"
#include "golden/redaction_file.h"
#include "system/file_system.h"
#include "system/folder_names.h"
#include "system/paths.h"

namespace golden_live::data_cases {
namespace {

std::string located(const std::filesystem::path& file, FilePlace place, std::string_view what) {
  return path_to_utf8(file) + ":" + std::to_string(place.line) + ":" +
         std::to_string(place.column) + ": " + std::string(what);
}

// Case names travel through filters, CTest test names and golden file names.
bool good_case_name(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

// Which case of `given` the name `name` would clash with: one of the same
// name, or a golden case whose golden files are `<name>.*`.
const harness::TestCase* clashing_case(std::string_view name,
                                       const std::vector<harness::TestCase>& given) {
  constexpr std::string_view golden_prefix = "golden_";
  for (const harness::TestCase& test : given) {
    const std::string_view other = test.name;
    if (other == name) return &test;
    if (other.substr(0, golden_prefix.size()) == golden_prefix &&
        other.substr(golden_prefix.size()) == name) {
      return &test;
    }
  }
  return nullptr;
}

// The golden files a case names explicitly, which must exist now: a typo in
// a name would otherwise make --bless create a stray file.
std::vector<std::pair<GoldenRef, std::string_view>> named_goldens(const CaseFile& file) {
  std::vector<std::pair<GoldenRef, std::string_view>> named;
  if (file.exit) {
    if (const auto* golden = std::get_if<GoldenRef>(&file.exit->expected)) {
      named.emplace_back(*golden, ".exitcode");
    }
  }
  if (file.stdout_rules.golden) named.emplace_back(*file.stdout_rules.golden, ".stdout");
  if (file.stderr_rules.golden) named.emplace_back(*file.stderr_rules.golden, ".stderr");
  std::erase_if(named, [](const auto& entry) { return !entry.first.named; });
  return named;
}

// Every golden name a case reads, named or its own.
std::vector<std::string> golden_names_of(const CaseFile& file) {
  std::vector<std::string> names;
  const auto add = [&](const GoldenRef& golden) {
    if (std::find(names.begin(), names.end(), golden.name) == names.end()) {
      names.push_back(golden.name);
    }
  };
  if (file.exit) {
    if (const auto* golden = std::get_if<GoldenRef>(&file.exit->expected)) add(*golden);
  }
  if (file.stdout_rules.golden) add(*file.stdout_rules.golden);
  if (file.stderr_rules.golden) add(*file.stderr_rules.golden);
  return names;
}

// One case file read and checked: its case, or what is wrong with it.
struct ReadCase {
  std::optional<harness::TestCase> test;
  std::shared_ptr<const CaseFile> file;
  std::vector<std::string> errors;
};

constexpr std::size_t kFilesPerThread = 32;
constexpr std::size_t kMaxThreads = 8;

ReadCase read_case(const std::filesystem::path& path, const std::filesystem::path& golden_folder,
                   const std::vector<harness::TestCase>& given,
                   const std::vector<std::string>& shared_names) {
  ReadCase out;
  const std::string name = path_to_utf8(path.stem());
  const auto problem = [&](FilePlace place, std::string_view what) {
    out.errors.push_back(located(path, place, what));
  };
  if (!good_case_name(name)) {
    problem({}, "the case is named after its file, and '" + name +
                    "' holds characters other than a-z, 0-9, '_' and '-'");
    return out;
  }
  if (const harness::TestCase* other = clashing_case(name, given)) {
    problem({}, "the case name '" + name + "' clashes with the built-in case " + other->name +
                    " (" + other->file + ":" + std::to_string(other->line) + "); rename the file");
    return out;
  }
  const common::Expected<std::string> bytes = read_file_bytes(path);
  if (!bytes) {
    problem({}, "cannot read the case file: " + bytes.error());
    return out;
  }
  auto parsed = parse_case_file(name, path, *bytes, shared_names);
  if (const auto* wrong = std::get_if<CaseFileError>(&parsed)) {
    problem(wrong->place, wrong->what);
    return out;
  }
  auto file = std::make_shared<const CaseFile>(std::get<CaseFile>(std::move(parsed)));
  for (const auto& [golden, extension] : named_goldens(*file)) {
    const std::string shown = golden.name + std::string(extension);
    std::error_code error;
    if (std::filesystem::is_regular_file(golden_folder / path_from_utf8(shown), error)) continue;
    problem(golden.place, "the golden file " + std::string(kGoldenDirectoryName) + "/" + shown +
                              " does not exist (a golden file named in a case must exist; "
                              "write golden = true for the case's own, which --bless creates)");
  }
  if (!out.errors.empty()) return out;
  out.file = file;
  out.test =
      harness::TestCase{.name = name,
                        .file = std::string(kCaseFolderName) + "/" + path_to_utf8(path.filename()),
                        .line = 1,
                        .body = [file] { run_data_case(*file); },
                        .family = std::string(kDataFamily),
                        .kind = harness::CaseKind::case_file,
                        .golden_names = golden_names_of(*file)};
  return out;
}

// The golden text files that case files of `redactions = true` read, with
// the redaction names of those cases.
std::map<std::string, std::vector<std::string>> opted_in_goldens(
    const std::vector<ReadCase>& read) {
  std::map<std::string, std::vector<std::string>> opted_in;
  for (const ReadCase& one : read) {
    if (!one.file || !one.file->redactions) continue;
    for (const auto& [rules, extension] : {std::pair{&one.file->stdout_rules, ".stdout"},
                                           std::pair{&one.file->stderr_rules, ".stderr"}}) {
      if (!rules->golden) continue;
      std::vector<std::string>& names = opted_in[rules->golden->name + extension];
      for (const Redaction& redaction : one.file->redact) names.push_back(redaction.name);
    }
  }
  return opted_in;
}

}  // namespace

namespace {

// Whether `name` names a case file, `<name>.toml`, by its text alone: a
// folder of thousands of files cost more to take apart as paths (each made,
// split into components, ordered component by component) than to read.
bool is_case_file_name(const std::filesystem::path::string_type& name) {
  static const std::filesystem::path::string_type extension =
      std::filesystem::path(".toml").native();
  return name.size() > extension.size() && name.ends_with(extension);
}

}  // namespace

harness::AddedCases read_case_folder(const std::filesystem::path& project_root,
                                     const std::vector<harness::TestCase>& given) {
  harness::AddedCases added;
  const std::filesystem::path golden_folder = project_root / path_from_utf8(kGoldenDirectoryName);
  const common::Expected<std::vector<Redaction>> shared = read_redaction_file(golden_folder);
  if (!shared) {
    added.errors.push_back(shared.error());
    return added;
  }
  const std::vector<std::string> shared_names = redaction_names(*shared);
  const std::filesystem::path folder = project_root / path_from_utf8(kCaseFolderName);
  std::error_code error;
  // No case folder: no case files, though the golden files are still checked.
  const bool no_folder =
      std::filesystem::status(folder, error).type() == std::filesystem::file_type::not_found;
  std::vector<std::filesystem::path::string_type> names;
  if (!no_folder) {
    auto listed = folder_names(folder);
    if (!listed) {
      added.errors.push_back(path_to_utf8(folder) +
                             ": cannot list the case files: " + listed.error());
      return added;
    }
    names = std::move(*listed);
  }
  std::erase_if(names, [](const auto& name) { return !is_case_file_name(name); });
  std::sort(names.begin(), names.end());

  // Files are read and checked on several threads: a project may keep
  // hundreds of them, and the run waits for all before its first case.
  // Each slot is written by one thread and read only after all have joined.
  std::vector<ReadCase> read(names.size());
  const std::size_t threads = std::clamp<std::size_t>(
      std::min<std::size_t>(std::thread::hardware_concurrency(), names.size() / kFilesPerThread), 1,
      kMaxThreads);
  const auto work = [&](std::size_t first) {
    for (std::size_t i = first; i < names.size(); i += threads) {
      read[i] = read_case(folder / names[i], golden_folder, given, shared_names);
    }
  };
  try {
    std::vector<std::jthread> pool;
    for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(work, t);
    work(0);
  } catch (const std::system_error&) {
    // No thread to spare: this one reads whatever is left.
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (read[i].errors.empty() && !read[i].test)
        read[i] = read_case(folder / names[i], golden_folder, given, shared_names);
    }
  }
  for (ReadCase& one : read) {
    if (one.test) added.cases.push_back(std::move(*one.test));
    std::move(one.errors.begin(), one.errors.end(), std::back_inserter(added.errors));
  }
  // Golden files with patterns are checked once the cases that read them
  // are known, before any case runs.
  std::vector<std::string> pattern_errors =
      pattern_file_errors(golden_folder, opted_in_goldens(read), shared_names);
  std::move(pattern_errors.begin(), pattern_errors.end(), std::back_inserter(added.errors));
  return added;
}

}  // namespace golden_live::data_cases
