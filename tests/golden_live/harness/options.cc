#include "harness/options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>

#include "system/paths.h"

namespace golden_live::harness {
namespace {

std::optional<std::uint64_t> parse_seed(std::string_view text) {
  std::uint64_t value = 0;
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

const char* const kUsage =
    "usage: golden_live [--exact] [--skip PATTERN]... [--list] [--list-families] "
    "[--test-threads N] [--shard K/N] [--shuffle] [--shuffle-seed N] [--junit PATH] "
    "[--color auto|always|never] [FILTER...]";

ParsedOptions parse_options(const std::vector<std::string>& args) {
  Options options;
  unsigned threads = 0;
  std::string shard, seed, junit, color = "auto";

  CLI::App app{"Runs the golden cases of `vesk live` against the tool named by VESK_BINARY.",
               "golden_live"};
  app.add_flag("--exact", options.exact, "FILTER and --skip match whole case names only");
  app.add_option("--skip", options.skip, "Leave out cases whose name contains PATTERN")
      ->type_name("PATTERN")
      ->expected(1)
      // One word per --skip: without this CLI11 keeps taking the words that
      // follow, so `--skip fork golden` would skip "golden" instead of
      // selecting it.
      ->allow_extra_args(false)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  app.add_flag("--list", options.list, "List the selected cases instead of running them");
  app.add_flag("--list-families", options.list_families,
               "List the selected cases with their family (golden, fork, pick_spec)");
  auto* threads_option =
      app.add_option("--test-threads", threads, "Run N cases at once (default: hardware threads)")
          ->type_name("N")
          ->check(CLI::Range(1u, 1024u));
  auto* shard_option = app.add_option(
      "--shard", shard,
      "Run the K-th of N disjoint slices of the selected cases (default: TEST_TOTAL_SHARDS "
      "and TEST_SHARD_INDEX, or GTEST_TOTAL_SHARDS and GTEST_SHARD_INDEX)");
  shard_option->type_name("K/N");
  app.add_flag("--shuffle", options.shuffle, "Run the cases in a random order; prints its seed");
  auto* seed_option =
      app.add_option("--shuffle-seed", seed, "Run the cases in the random order of seed N")
          ->type_name("N");
  auto* junit_option =
      app.add_option("--junit", junit,
                     "Write a JUnit XML report to PATH when the run ends (default: "
                     "XML_OUTPUT_FILE when it is set)");
  junit_option->type_name("PATH");
  app.add_option("--color", color,
                 "Colour the report: on a terminal (auto, the default; NO_COLOR turns it off), "
                 "always or never")
      ->type_name("WHEN")
      ->check(CLI::IsMember({"auto", "always", "never"}));
  app.add_option("FILTER", options.filters, "Run only cases whose name contains FILTER");

  // CLI11 wants the arguments last to first, without the program name.
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    return HelpRequest{app.help()};
  } catch (const CLI::ParseError& e) {
    return UsageError{e.what()};
  }
  if (threads_option->count() > 0) options.threads = threads;
  if (shard_option->count() > 0) {
    options.shard = parse_shard(shard);
    if (!options.shard) {
      return UsageError{"--shard: expected K/N with 1 <= K <= N, got '" + shard + "'"};
    }
  }
  if (seed_option->count() > 0) {
    options.shuffle_seed = parse_seed(seed);
    if (!options.shuffle_seed) {
      return UsageError{"--shuffle-seed: expected a number from 0 to 18446744073709551615, got '" +
                        seed + "'"};
    }
    options.shuffle = true;
  }
  if (junit_option->count() > 0) {
    if (junit.empty()) return UsageError{"--junit: the path is empty"};
    options.junit = path_from_utf8(junit);
  }
  options.color = color == "always"  ? ColorMode::always
                  : color == "never" ? ColorMode::never
                                     : ColorMode::automatic;
  return options;
}

}  // namespace golden_live::harness
