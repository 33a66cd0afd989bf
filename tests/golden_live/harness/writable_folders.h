#pragma once

#include <filesystem>
#include <variant>
#include <vector>

#include "harness/ci_environment.h"
#include "harness/options.h"

namespace golden_live::harness {

/// The folders every sealed run of the tool may write for real: those of
/// `--writable`, of GOLDEN_LIVE_WRITABLE (a list in the platform's path-list
/// syntax: ':' between folders on POSIX, ';' on Windows), and those that
/// coverage tools write into when the suite's environment names them
/// (GCOV_PREFIX; the folder of LLVM_PROFILE_FILE), each by its real path,
/// once, in that order. A folder that does not exist, whose name holds a
/// control character, or that would let a tool write golden files (the
/// golden folder, anything in it, the project root and anything above it)
/// is a usage error that names where it came from.
std::variant<std::vector<std::filesystem::path>, UsageError> writable_folders(
    const Options& options, const EnvironmentLookup& variable);

}  // namespace golden_live::harness
