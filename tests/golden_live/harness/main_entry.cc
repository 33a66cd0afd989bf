#include "harness/main_entry.h"

#include <algorithm>
#include <iostream>
#include <thread>

#include "harness/arguments.h"
#include "harness/filter.h"
#include "harness/interrupt_watch.h"
#include "harness/options.h"
#include "harness/report_stream.h"
#include "harness/reporter.h"
#include "harness/runner.h"
#include "process/orphan_sweep.h"

namespace golden_live::harness {
namespace {

unsigned default_threads() { return std::max(1u, std::thread::hardware_concurrency()); }

int report_unwritable(std::ostream& err, const std::string& why) {
  err << "golden_live: " << why << '\n' << std::flush;
  return kReportUnwritable;
}

}  // namespace

int harness_main(const std::vector<std::string>& args, const std::vector<TestCase>& cases,
                 std::ostream& out, std::ostream& err, RunStop& stop, const RunPreamble& preamble) {
  const ParsedOptions parsed = parse_options(args);
  if (const auto* usage = std::get_if<UsageError>(&parsed)) {
    err << "error: " << usage->message << '\n' << kUsage << '\n';
    return usage->exit_code;
  }
  if (const auto* help = std::get_if<HelpRequest>(&parsed)) {
    out << kUsage << "\n\n" << help->text;
    if (std::string why = flush_report(out); !why.empty()) return report_unwritable(err, why);
    return 0;
  }
  const Options& options = std::get<Options>(parsed);

  std::vector<const TestCase*> selected;
  for (const TestCase& test : cases) {
    if (is_selected(test.name, options)) selected.push_back(&test);
  }
  // A run that tests nothing must not pass unnoticed: a filter with a typo
  // would otherwise look exactly like a green run.
  const bool refused = selected.empty() && options.fail_without_cases;
  if (selected.empty()) {
    err << (refused ? "error" : "warning") << ": no case selected; the filters leave out all "
        << cases.size() << (cases.size() == 1 ? " case" : " cases")
        << (refused ? "\n" : " (--no-tests fail makes this an error)\n");
  }
  if (options.list) {
    for (const TestCase* test : selected) out << test->name << ": test\n";
    if (std::string why = flush_report(out); !why.empty()) return report_unwritable(err, why);
    return refused ? 1 : 0;
  }

  for (const std::string& warning : preamble.warnings) err << "warning: " << warning << '\n';
  for (const std::string& line : preamble.lines) out << line << '\n';
  ConsoleReporter reporter(out);
  const std::size_t filtered_out = cases.size() - selected.size();
  reporter.run_start(selected.size(), filtered_out);
  if (std::string why = reporter.write_error(); !why.empty()) stop.report_unwritable(why);
  const auto start = std::chrono::steady_clock::now();
  const std::vector<CaseOutcome> outcomes = run_cases(
      selected, options.threads.value_or(default_threads()), options.settings, reporter, stop);
  const std::optional<Interrupt> interruption = stop.interruption();
  reporter.run_end(RunSummary{selected, outcomes, filtered_out,
                              std::chrono::steady_clock::now() - start, interruption,
                              options.settings.bless});

  if (interruption) return 128 + interruption->signal;
  if (std::string why = stop.report_error(); !why.empty()) return report_unwritable(err, why);
  if (std::string why = reporter.write_error(); !why.empty()) return report_unwritable(err, why);
  const bool any_failed = std::any_of(outcomes.begin(), outcomes.end(), [](const CaseOutcome& o) {
    return o.verdict == Verdict::failed;
  });
  return any_failed || refused ? 1 : 0;
}

int harness_main(const std::vector<std::string>& args, const std::vector<TestCase>& cases,
                 std::ostream& out, std::ostream& err, const RunPreamble& preamble) {
  RunStop never_stopped;
  return harness_main(args, cases, out, err, never_stopped, preamble);
}

int harness_main(int argc, char** argv, const std::vector<TestCase>& cases,
                 const RunPreamble& preamble) {
  // The watch comes first: it must block its signals before any thread
  // starts. `stop` outlives it, since its thread calls into `stop`.
  RunStop stop;
  const InterruptWatch watch(
      [&stop](Interrupt interrupt) { stop.interrupt(std::move(interrupt)); });
  if (std::string why = prepare_report_stream(); !why.empty())
    return report_unwritable(std::cerr, why);
  // Ends, once the run is over, what the tools left running outside their groups.
  const OrphanSweep orphans;
  return harness_main(command_line_arguments(argc, argv), cases, std::cout, std::cerr, stop,
                      preamble);
}

}  // namespace golden_live::harness
