/*
 * Turns a --debugger or --tracer command into the words in the suite settings that a case's tool
 * is run under. apply_run_under checks the option, the number of selected cases, the quoting and
 * the program, in that order, and writes the settings only once all of it holds, so a usage error
 * leaves them as they were.
 */
#include "harness/run_under.h"

#include <filesystem>
#include <system_error>

#include "system/paths.h"
#include "text/escape.h"
#include "text/shell_words.h"

namespace golden_live::harness {
namespace {

namespace fs = std::filesystem;

// The error code overload makes a missing or unreachable path a plain false instead of an
// exception.
bool is_program(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

// The program `name` names: as given when it names a folder, else the first
// in PATH; none when there is no such file.
std::optional<fs::path> program_path(const std::string& name, const EnvironmentLookup& variable) {
  const fs::path given = path_from_utf8(name);
  // A name such as "bin/tool" is resolved against the current directory, and PATH is not consulted
  // even if no such file is there.
  if (given.has_parent_path()) {
    std::error_code error;
    fs::path absolute = fs::absolute(given, error);
    if (error || !is_program(absolute)) return std::nullopt;
    return absolute;
  }
  for (const std::string& entry : split_path_list(variable("PATH").value_or(""))) {
    const fs::path folder = path_from_utf8(entry);
    // Relative entries are skipped, so a program found in PATH has a full path that does not
    // depend on the current directory.
    if (!folder.is_absolute()) continue;
    // Both spellings are tried in one folder before the next, so the order of PATH decides first.
    for (const char* suffix : {"", ".exe"}) {
      const fs::path candidate = folder / (name + suffix);
      if (is_program(candidate)) return candidate;
    }
  }
  return std::nullopt;
}

std::string names_of(const std::vector<std::string>& selected) {
  std::string names;
  // Keeps the error line short: of 12 names it gives the first ten, then ", and 2 more".
  for (std::size_t i = 0; i < selected.size() && i < 10; ++i) {
    names += (i == 0 ? "" : ", ") + selected[i];
  }
  if (selected.size() > 10) names += ", and " + std::to_string(selected.size() - 10) + " more";
  return names;
}

}  // namespace

std::optional<UsageError> apply_run_under(const Options& options,
                                          const std::vector<std::string>& selected,
                                          const EnvironmentLookup& variable,
                                          SuiteSettings& settings) {
  if (!options.debugger && !options.tracer) return std::nullopt;
  if (options.debugger && options.tracer) {
    return UsageError{"--debugger and --tracer: give one of them, not both"};
  }
  const char* option = options.debugger ? "--debugger" : "--tracer";
  const std::string& command = options.debugger ? *options.debugger : *options.tracer;
  // No case at all is refused like several are; the names follow only when there are some.
  if (selected.size() != 1) {
    return UsageError{std::string(option) + " runs exactly one case; the filters select " +
                      std::to_string(selected.size()) +
                      (selected.empty() ? "" : ": " + names_of(selected))};
  }
  std::optional<std::vector<std::string>> words = shell_words(command);
  if (!words)
    return UsageError{std::string(option) + ": a quote is not closed in " + quoted_bytes(command)};
  if (words->empty()) return UsageError{std::string(option) + ": the command is empty"};
  const std::optional<fs::path> program = program_path(words->front(), variable);
  if (!program) {
    return UsageError{std::string(option) + ": no program " + quoted_bytes(words->front()) +
                      " (neither a file nor found in PATH)"};
  }
  words->front() = path_to_utf8(*program);
  settings.run_under = std::move(*words);
  // run_case reads this flag: under a debugger, a failed check of the tool's output does not fail
  // the case.
  settings.debugger = options.debugger.has_value();
  return std::nullopt;
}

}  // namespace golden_live::harness
