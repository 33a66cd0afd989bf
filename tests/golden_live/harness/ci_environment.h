#pragma once

#include <chrono>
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
/// - `TEST_TIMEOUT`: without `--timeout`, one run of the tool may take
///   `time_limit_within` the engine's limit;
/// - `GOLDEN_LIVE_PROJECT_ROOT`: the project root without `--project-root`;
/// - `GOLDEN_LIVE_RETRIES`: the further tries of a failing case without
///   `--retries`;
/// - `NO_COLOR`: no colour unless `--color always`;
/// - `GOLDEN_LIVE_UPDATE`: `always` blesses as `--bless=force` does,
///   `pending` writes pending files as `--pending` does, `never` changes
///   nothing; the command line's `--bless` or `--pending` wins;
/// - `CI` set to a true value (not empty, 0, false, no or off): `--bless`
///   without force is refused.
/// A malformed value is a usage error that names the variable.
/// The limit for one run of the tool under a test engine that stops the whole
/// run after `engine_limit`: short enough that a hung tool fails its own
/// case, and the report is written, before the engine stops the run.
std::chrono::milliseconds time_limit_within(std::chrono::milliseconds engine_limit);

std::optional<UsageError> apply_ci_environment(Options& options, const EnvironmentLookup& variable);

}  // namespace golden_live::harness
