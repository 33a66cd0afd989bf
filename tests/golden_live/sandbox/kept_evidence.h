#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "check/case_context.h"
#include "process/process.h"
#include "process/tool_run.h"

namespace golden_live {

// What --keep-failed keeps of a failing case beside its sandbox home: what
// the tool printed (stdout.actual, stderr.actual) and the script that runs
// it again (rerun.sh), in a folder of the suite's, never in the home, where
// the tool may have left files or links of those names.

/// The start of the name of the evidence folder of `home`, which lies
/// beside it: "<home's name>.evidence-", random characters after it.
std::string evidence_prefix(const std::filesystem::path& home);

/// Whether `name` is that of an evidence folder, of any home.
bool is_evidence_name(std::string_view name);

/// After a run of the tool, when the case keeps evidence: writes what the
/// run printed and the script into a new owner-only folder beside the home,
/// made now, under a name nobody could foresee (an earlier run's folder
/// goes first). What cannot be written is a note of the case; only what was
/// written is recorded.
void write_evidence(CaseContext& context, const ToolRun& run, const ProcessSetup& setup);

/// The report of the kept home `home`: a note that names it and the files
/// of what the tool printed that the suite wrote beside it, and, when it
/// wrote the script, the line that runs it.
void report_kept_home(CaseContext& context, const std::filesystem::path& home);

/// Removes the evidence folder of the home `home`, as the home goes; what
/// cannot be removed is a warning of the case.
void remove_evidence(CaseContext& context, const std::filesystem::path& home) noexcept;

}  // namespace golden_live
