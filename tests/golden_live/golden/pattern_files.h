#pragma once

#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace golden_live {

/// What is wrong with the golden text files of `directory` that hold
/// patterns, checked before any case runs so that none fails on one: the
/// `.stdout` and `.stderr` files whose first line is the marker, and those
/// named in `opted_in` (read by a case file of `redactions = true`, with the
/// redaction names of those cases). Each known name is built in, one of
/// `shared_names`, or one of the file's cases'. Every error is
/// "<file>:<line>: <what>", the line counted in the file, marker included.
std::vector<std::string> pattern_file_errors(
    const std::filesystem::path& directory,
    const std::map<std::string, std::vector<std::string>>& opted_in,
    std::span<const std::string> shared_names);

}  // namespace golden_live
