#pragma once

#include <string_view>

#include "check/case_context.h"
#include "text/patterns.h"

namespace golden_live {

/// The marker line that opens `bytes`, its line end included, when the
/// golden file opts in to patterns that way; empty otherwise.
std::string_view patterns_marker_of(std::string_view bytes);

/// What the patterns stand for in `context`'s case now that its tool has
/// run: its sandbox home, the project root, the platform's executable
/// suffix, the suite's process id (what `${pid}` wrote), the instants from
/// the case's start to now, and the shared redactions followed by the
/// case's own. Fails the case when the redaction file cannot be read.
PatternValues case_pattern_values(const CaseContext& context);

}  // namespace golden_live
