#pragma once

#include <optional>
#include <string>
#include <vector>

#include "check/case_context.h"
#include "harness/ci_environment.h"
#include "harness/options.h"

namespace golden_live::harness {

/// Reads `--debugger` and `--tracer` into `settings` for a run of the cases
/// named `selected`: the command's words, split as a shell splits them (see
/// `shell_words`; no shell runs), its program by its full path (looked up in
/// PATH when it names no folder). A usage error when both are given, when
/// the run selects other than exactly one case (naming those it selects),
/// or when the command is empty, cannot be read or names no program.
std::optional<UsageError> apply_run_under(const Options& options,
                                          const std::vector<std::string>& selected,
                                          const EnvironmentLookup& variable,
                                          SuiteSettings& settings);

}  // namespace golden_live::harness
