#include "harness/main_entry.h"

#include <algorithm>
#include <iostream>
#include <thread>

#include "harness/arguments.h"
#include "harness/filter.h"
#include "harness/options.h"
#include "harness/reporter.h"
#include "harness/runner.h"

namespace golden_live::harness {
namespace {

unsigned default_threads() { return std::max(1u, std::thread::hardware_concurrency()); }

}  // namespace

int harness_main(const std::vector<std::string>& args, const std::vector<TestCase>& cases,
                 std::ostream& out, std::ostream& err) {
  const ParsedOptions parsed = parse_options(args);
  if (const auto* usage = std::get_if<UsageError>(&parsed)) {
    err << "error: " << usage->message << '\n' << kUsage << '\n';
    return usage->exit_code;
  }
  if (const auto* help = std::get_if<HelpRequest>(&parsed)) {
    out << kUsage << "\n\n" << help->text;
    return 0;
  }
  const Options& options = std::get<Options>(parsed);

  std::vector<const TestCase*> selected;
  for (const TestCase& test : cases) {
    if (is_selected(test.name, options)) selected.push_back(&test);
  }
  if (options.list) {
    for (const TestCase* test : selected) out << test->name << ": test\n";
    return 0;
  }

  ConsoleReporter reporter(out);
  const std::size_t filtered_out = cases.size() - selected.size();
  reporter.run_start(selected.size(), filtered_out);
  const auto start = std::chrono::steady_clock::now();
  const std::vector<CaseOutcome> outcomes =
      run_cases(selected, options.threads.value_or(default_threads()), options.settings, reporter);
  reporter.run_end(RunSummary{selected, outcomes, filtered_out,
                              std::chrono::steady_clock::now() - start, options.settings.bless});
  const bool any_failed =
      std::any_of(outcomes.begin(), outcomes.end(), [](const CaseOutcome& o) { return !o.passed; });
  return any_failed ? 1 : 0;
}

int harness_main(int argc, char** argv, const std::vector<TestCase>& cases) {
  return harness_main(command_line_arguments(argc, argv), cases, std::cout, std::cerr);
}

}  // namespace golden_live::harness
