#include "harness/options.h"

#include <CLI/CLI.hpp>
#include <algorithm>

namespace golden_live::harness {

const char* const kUsage =
    "usage: golden_live [--exact] [--skip PATTERN]... [--list] [--test-threads N] [--bless] "
    "[FILTER...]";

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
  app.add_flag("--bless", options.settings.bless,
               "Where a golden file (.exitcode, .stdout) disagrees with the tool, rewrite the "
               "file with what the tool did instead of failing the case");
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
  return options;
}

}  // namespace golden_live::harness
