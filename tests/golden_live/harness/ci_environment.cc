/*
 * Fills in the run's options from environment variables after the command line has been parsed.
 * apply_ci_environment takes one setting after another, mostly where the options leave it open,
 * and stops at the first malformed value with a usage error. The update mode comes last, in
 * apply_update_mode, which also decides whether blessing is refused under CI. Variables are read
 * through the lookup passed in, so a caller can supply its own values.
 */
#include "harness/ci_environment.h"

#include <algorithm>
#include <cctype>

#include "system/paths.h"

namespace golden_live::harness {
namespace {

std::optional<std::string> non_empty(const EnvironmentLookup& variable, const char* name) {
  std::optional<std::string> value = variable(name);
  if (value && value->empty()) return std::nullopt;
  return value;
}

// One pair of sharding variables: none when neither is set.
std::optional<Shard> shard_from(const EnvironmentLookup& variable, const char* total_name,
                                const char* index_name, std::optional<UsageError>& error) {
  // An empty result means either that neither variable is set or that the pair is wrong; `error`
  // tells the two apart, so callers must look at it before they go on.
  const std::optional<std::string> total = non_empty(variable, total_name);
  const std::optional<std::string> index = non_empty(variable, index_name);
  if (!total && !index) return std::nullopt;
  const auto fail = [&](std::string message) {
    error = UsageError{std::move(message)};
    return std::nullopt;
  };
  if (!total) return fail(std::string(index_name) + " is set but " + total_name + " is not");
  if (!index) return fail(std::string(total_name) + " is set but " + index_name + " is not");
  const std::optional<unsigned> count = parse_count(*total);
  // Zero is refused here, which also keeps `*count - 1` in the message below from wrapping.
  if (!count || *count == 0) {
    return fail(std::string(total_name) + ": expected a number of shards from 1, got '" + *total +
                "'");
  }
  const std::optional<unsigned> at = parse_count(*index);
  // The index counts from 0: with a total of 4, index 3 is the last one accepted and 4 is refused.
  if (!at || *at >= *count) {
    return fail(std::string(index_name) + ": expected a shard index from 0 to " +
                std::to_string(*count - 1) + " (" + total_name + " is " + *total + "), got '" +
                *index + "'");
  }
  return Shard{*at, *count};
}

// `CI` as CI systems set it: any value but an empty one or a word for no.
bool is_true(std::string text) {
  // tolower() is undefined for negative values other than EOF, so a char above ASCII must pass
  // through unsigned char first.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return !text.empty() && text != "0" && text != "false" && text != "no" && text != "off";
}

// GOLDEN_LIVE_UPDATE, and --bless where a CI job runs the suite.
std::optional<UsageError> apply_update_mode(Options& options, const EnvironmentLookup& variable) {
  if (const auto update = non_empty(variable, "GOLDEN_LIVE_UPDATE")) {
    // The command line's mode wins; `always` still lets its --bless run.
    const bool mode_given = options.settings.bless || options.settings.pending;
    // `always` sets the force flag even when the command line chose the mode, so a plain --bless
    // gets past the CI check below, while a given --pending stays the mode.
    if (*update == "always") {
      if (!mode_given) options.settings.bless = true;
      options.bless_forced = true;
    } else if (*update == "pending") {
      if (!mode_given) options.settings.pending = true;
    } else if (*update != "never") {
      return UsageError{"GOLDEN_LIVE_UPDATE: expected always, pending or never, got '" + *update +
                        "'"};
    }
  }
  // Reached also when GOLDEN_LIVE_UPDATE is unset or `never`: a --bless from the command line
  // still has to pass the CI check.
  if (!options.settings.bless || options.bless_forced) return std::nullopt;
  const std::optional<std::string> ci = variable("CI");
  if (!ci || !is_true(*ci)) return std::nullopt;
  return UsageError{"--bless: refused under CI (CI=" + *ci +
                    "): a CI job that blesses hides every regression\n"
                    "  --bless=force (or GOLDEN_LIVE_UPDATE=always) blesses anyway"};
}

}  // namespace

std::chrono::milliseconds time_limit_within(std::chrono::milliseconds engine_limit) {
  using std::chrono::milliseconds;
  // A quarter of the engine's time, and at least two seconds, is left for
  // killing the tool, removing its sandbox and writing the reports; never
  // less than half of it for the tool.
  const milliseconds leave = std::max(engine_limit / 4, milliseconds(2000));
  // A limit of 60 s leaves 15 s and gives the tool 45 s. At 3 s the two-second minimum would leave
  // the tool 1 s, so half the limit, 1.5 s, is used instead.
  return std::max(engine_limit / 2, engine_limit - leave);
}

// Settings made before an error stay in `options`, so after a usage error the options are only
// partly completed.
std::optional<UsageError> apply_ci_environment(Options& options,
                                               const EnvironmentLookup& variable) {
  if (!options.junit) {
    if (const auto path = non_empty(variable, "XML_OUTPUT_FILE")) {
      options.junit = path_from_utf8(*path);
    }
  }

  std::optional<UsageError> error;
  // The TEST_ pair is asked first, and the GTEST_ pair only if neither TEST_ variable has a value.
  // Half a TEST_ pair is an error, not a reason to try the other.
  if (!options.shard) {
    options.shard = shard_from(variable, "TEST_TOTAL_SHARDS", "TEST_SHARD_INDEX", error);
    if (error) return error;
    if (!options.shard) {
      options.shard = shard_from(variable, "GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", error);
      if (error) return error;
    }
  }
  if (const auto path = non_empty(variable, "TEST_SHARD_STATUS_FILE")) {
    options.shard_status_file = path_from_utf8(*path);
  }

  if (const auto path = non_empty(variable, "TEST_TMPDIR")) {
    options.settings.sandbox_parent = path_from_utf8(*path);
  }

  if (options.settings.project.project_root.empty()) {
    if (const auto root = non_empty(variable, "GOLDEN_LIVE_PROJECT_ROOT")) {
      auto directory = project_root_directory(*root);
      if (auto* usage = std::get_if<UsageError>(&directory)) {
        return UsageError{"GOLDEN_LIVE_PROJECT_ROOT: " + usage->message};
      }
      options.settings.project.project_root = std::get<std::filesystem::path>(directory);
    }
  }

  if (!options.time_limit_given) {
    if (const auto text = non_empty(variable, "TEST_TIMEOUT")) {
      const std::optional<unsigned> engine_limit = parse_count(*text);
      if (!engine_limit || *engine_limit == 0) {
        return UsageError{"TEST_TIMEOUT: expected a number of seconds from 1, got '" + *text + "'"};
      }
      // The variable counts seconds: 300 gives the tool 225 s.
      options.settings.time_limit = time_limit_within(std::chrono::seconds(*engine_limit));
    }
  }

  if (!options.retries) {
    if (const auto text = non_empty(variable, "GOLDEN_LIVE_RETRIES")) {
      options.retries = parse_count(*text);
      // An unreadable number leaves `retries` empty and is refused with those above the maximum; 0
      // is accepted and counts as a given value.
      if (!options.retries || *options.retries > kMaxRetries) {
        return UsageError{"GOLDEN_LIVE_RETRIES: expected a number of retries from 0 to " +
                          std::to_string(kMaxRetries) + ", got '" + *text + "'"};
      }
    }
  }

  // What the variable says does not matter: even NO_COLOR=0 turns colour off. A mode chosen
  // explicitly is left alone.
  if (options.color == TerminalMode::automatic && non_empty(variable, "NO_COLOR")) {
    options.color = TerminalMode::never;
  }
  return apply_update_mode(options, variable);
}

}  // namespace golden_live::harness
