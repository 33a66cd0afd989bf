#include "harness/options.h"

#include <CLI/CLI.hpp>
#include <algorithm>

namespace golden_live::harness {

const char* const kUsage =
    "usage: golden_live [--exact] [--skip PATTERN]... [--list] [--test-threads N]\n"
    "                   [--max-output BYTES] [--keep-failed] [--no-tests warn|fail] [FILTER...]";

ParsedOptions parse_options(const std::vector<std::string>& args) {
  Options options;
  unsigned threads = 0;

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
  auto* threads_option =
      app.add_option("--test-threads", threads, "Run N cases at once (default: hardware threads)")
          ->type_name("N")
          ->check(CLI::Range(1u, 1024u));
  app.add_option("--max-output", options.settings.max_output,
                 "Keep at most BYTES of each stream of the tool; a case whose tool prints more "
                 "fails (default: 64MiB; units such as KiB, MiB, MB are allowed)")
      ->type_name("BYTES")
      ->transform(CLI::AsSizeValue(/*kb_is_1000=*/true))
      // Added last, so it runs first (CLI11 puts each transform in front):
      // the size reader would take "-1" for the largest number there is.
      ->transform(CLI::Validator(
          [](std::string& text) -> std::string {
            if (text.empty() || text.front() < '0' || text.front() > '9') {
              return "BYTES is a whole number, with or without a unit: 1048576, 1MiB, 64MB";
            }
            return {};
          },
          ""));
  app.add_flag("--keep-failed", options.settings.keep_failed,
               "Keep the sandbox of each failing case, with what the tool printed in "
               "stdout.actual and stderr.actual");
  std::string no_tests = "warn";
  app.add_option("--no-tests", no_tests,
                 "When no case is selected: warn and succeed (warn), or fail (fail)")
      ->type_name("warn|fail")
      ->check(CLI::IsMember({"warn", "fail"}));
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
  options.fail_without_cases = no_tests == "fail";
  return options;
}

}  // namespace golden_live::harness
