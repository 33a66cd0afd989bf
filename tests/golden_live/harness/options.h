#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "harness/case_context.h"

namespace golden_live::harness {

/// What the command line asks of the harness.
struct Options {
  bool exact = false;                ///< filters match whole names only
  std::vector<std::string> skip;     ///< cases matching any of these are left out
  bool list = false;                 ///< print the selected names instead of running
  std::optional<unsigned> threads;   ///< none: as many as the machine has
  std::vector<std::string> filters;  ///< none: every case
  /// A run that selects no case fails instead of passing with a warning.
  bool fail_without_cases = false;
  SuiteSettings settings;  ///< what every case of the run sees
};

/// The command line could not be read; `message` says why. The harness
/// prints it with the usage line and exits with `exit_code`.
struct UsageError {
  std::string message;
  int exit_code = 2;
};

/// `--help` was given: the full help text, printed with exit status 0.
struct HelpRequest {
  std::string text;
};

using ParsedOptions = std::variant<Options, UsageError, HelpRequest>;

/// Reads the command line that `kUsage` shows.
ParsedOptions parse_options(const std::vector<std::string>& args);

/// The one-line synopsis shown with every usage error.
extern const char* const kUsage;

}  // namespace golden_live::harness
