#pragma once

#include <string_view>

#include "pick_spec/json_at.h"
#include "pick_spec/json_value.h"
#include "process/tool_run.h"

namespace golden_live {

/// The JSON document a `live pick-spec` run printed: stdout decoded (ill-formed
/// bytes as U+FFFD), White_Space trimmed, parsed as exactly one value.
/// Fails the case with "<failure_text>: <reader's error>" otherwise.
Json pick_spec_document(const ToolRun& run, std::string_view failure_text);

/// The same reading, returning the error instead of failing.
JsonParse read_pick_spec_document(const ToolRun& run);

/// `options` of the document; fails with "options array" and the pointer
/// line when it is not an array.
JsonAt options_array(const JsonAt& document);

/// The text of `value`; fails unless it is a JSON string, naming `what`
/// and the value found, then the pointer line.
const std::string& string_or_fail(const JsonAt& value, std::string_view what);

}  // namespace golden_live
