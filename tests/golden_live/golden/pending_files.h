#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "check/case_context.h"

namespace golden_live {

/// Where `--pending` puts what the tool did for the golden file `golden`:
/// `<golden>.new` beside it, or `<pending directory>/<file name>.new`.
std::filesystem::path pending_file(const SuiteSettings& settings,
                                   const std::filesystem::path& golden);

/// Under `--pending`, writes `bytes` as the pending file of `golden` in one
/// step (a link there is replaced, never written through), making the
/// pending directory when it is missing. Returns the lines the failure
/// adds: "\n  pending: <file>", or why it could not be written; empty when
/// the run is not `--pending`.
std::string write_pending(const SuiteSettings& settings, const std::filesystem::path& golden,
                          std::string_view bytes);

/// Removes the pending file of `golden`, which agrees with the tool now;
/// a link is removed itself. A file that cannot be removed is a warning of
/// the case's.
void remove_stale_pending(CaseContext& context, const std::filesystem::path& golden);

}  // namespace golden_live
