#pragma once

#include <functional>
#include <optional>
#include <string>

#include "harness/options.h"

namespace golden_live::harness {

/// Reads one environment variable as the system holds it (bytes on POSIX);
/// none when unset.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

/// Completes `options` from the variables that test engines and CI systems
/// set; an empty value counts as unset, and the command line wins:
/// - `XML_OUTPUT_FILE`: the JUnit report's path when `--junit` is not given;
/// - `TEST_TOTAL_SHARDS` and `TEST_SHARD_INDEX` (0-based), else
///   `GTEST_TOTAL_SHARDS` and `GTEST_SHARD_INDEX`: the shard when `--shard`
///   is not given; `TEST_SHARD_STATUS_FILE`: the file to touch;
/// - `TEST_TMPDIR`: where sandboxes are made;
/// - `NO_COLOR`: no colour unless `--color always`.
/// A malformed value is a usage error that names the variable.
std::optional<UsageError> apply_ci_environment(Options& options, const EnvironmentLookup& variable);

}  // namespace golden_live::harness
