#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/expected.h"
#include "text/patterns.h"

namespace golden_live {

/// The file beside the golden files whose `[redact]` table declares the
/// redactions every case knows, one `NAME = 'expression'` a line.
inline constexpr std::string_view kRedactionFileName = "redactions.toml";

/// The redactions of `<golden directory>/redactions.toml`, in the file's
/// order; none when it does not exist. The first thing wrong with the file
/// comes back as "<file>:<line>: <what>".
common::Expected<std::vector<Redaction>> read_redaction_file(
    const std::filesystem::path& golden_directory);

/// The names of `redactions`, in their order.
std::vector<std::string> redaction_names(const std::vector<Redaction>& redactions);

}  // namespace golden_live
