#include "harness/main_entry.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <system_error>
#include <thread>

#include "harness/arguments.h"
#include "harness/filter.h"
#include "harness/interrupt_notice.h"
#include "harness/interrupt_watch.h"
#include "harness/junit_reporter.h"
#include "harness/options.h"
#include "harness/report_stream.h"
#include "harness/reporter.h"
#include "harness/run_under.h"
#include "harness/runner.h"
#include "harness/shuffle.h"
#include "harness/unreferenced_report.h"
#include "harness/writable_folders.h"
#include "golden/golden_files.h"
#include "sandbox/abandoned_sandboxes.h"
#include "system/descriptor_table.h"
#include "system/environment.h"
#include "system/error_dialogs.h"
#include "system/paths.h"
#include "system/terminal.h"
#include "system/tool_location.h"
#include "system/unique_directory.h"
#include "text/escape.h"

namespace golden_live::harness {
namespace {

unsigned default_threads() { return std::max(1u, std::thread::hardware_concurrency()); }

int report_unwritable(std::ostream& err, const std::string& why) {
  err << "golden_live: " << why << '\n' << std::flush;
  return kReportUnwritable;
}

int usage_error(std::ostream& err, const UsageError& usage) {
  err << "error: " << usage.message << '\n' << kUsage << '\n';
  return usage.exit_code;
}

// Creates the file, or updates its time when it exists, without changing
// what it holds; the error otherwise.
std::optional<std::string> touch(const std::filesystem::path& path) {
  errno = 0;
  std::ofstream file(path, std::ios::app | std::ios::binary);
  if (file) return std::nullopt;
  const int error = errno;
  return "cannot create " + path_to_utf8(path) + ": " +
         (error != 0 ? std::generic_category().message(error) : "open failed");
}

#ifdef _WIN32
constexpr const char* kUnsealedContainment = "a job object";
#else
constexpr const char* kUnsealedContainment = "process group";
#endif

// Sandboxes of killed runs are cleared first, since a sealed program could
// not tell whose runs still run. A command line that runs no tool (a
// listing, help, an error) is read again, and answered, unsealed.
RunStart start_run(const std::vector<std::string>& args, const EnvironmentLookup& variable) {
  ParsedOptions parsed = parse_options(args);
  auto* options = std::get_if<Options>(&parsed);
  if (options == nullptr || options->list || options->list_families ||
      apply_ci_environment(*options, variable)) {
    return {};
  }
  RunStart start;
  // Room for every descriptor the run's threads hold at once (pipes, and
  // sealed, views and networks), made while there is no thread.
  const std::size_t threads = options->threads.value_or(default_threads());
  reserve_descriptor_table(std::max<std::size_t>(1024, threads * 32));
  std::filesystem::path parent = options->settings.sandbox_parent;
  if (parent.empty()) {
    if (auto temporary = temporary_directory()) parent = *temporary;
  }
  if (!parent.empty()) start.abandoned_sandboxes_removed = remove_abandoned_sandboxes(parent);
  // Refused folders are said by the run itself, which then ends at once.
  auto writable = writable_folders(*options, variable);
  if (std::holds_alternative<UsageError>(writable)) return start;
  SealRequest request;
  request.mode = options->seal;
  request.also_shadowed = {project_root(options->settings.project)};
  request.writable = std::get<std::vector<std::filesystem::path>>(std::move(writable));
  request.share_network = options->share_network;
  request.threads = threads;
  start.seal = SealedRun::enter(request);
  return start;
}

// Colour and the status line alike: on a terminal that reads escapes,
// unless it says it is dumb, or as the command line forces.
bool shown(TerminalMode mode, const Surroundings& surroundings) {
  if (mode != TerminalMode::automatic) return mode == TerminalMode::always;
  return surroundings.out_reads_escapes && surroundings.variable("TERM") != "dumb";
}

ConsoleReportSettings console_report(const Options& options, std::optional<std::uint64_t> seed,
                                     const Surroundings& surroundings) {
  ConsoleReportSettings report{.colour = shown(options.color, surroundings),
                               .shuffle_seed = seed,
                               .report_time = options.report_time,
                               .slow_after = options.settings.still_running_after,
                               .status_line = std::nullopt};
  if (shown(options.progress, surroundings)) {
    StatusLine status_line;
    status_line.columns = surroundings.out_columns;
    report.status_line = std::move(status_line);
  }
  return report;
}

}  // namespace

int harness_main(const std::vector<std::string>& args, const std::vector<TestCase>& given_cases,
                 std::ostream& out, std::ostream& err, RunStop& stop,
                 const PreambleSource& preamble_source, const Surroundings& surroundings,
                 const CaseSource& added_cases) {
  ParsedOptions parsed = parse_options(args);
  if (const auto* usage = std::get_if<UsageError>(&parsed)) return usage_error(err, *usage);
  if (const auto* help = std::get_if<HelpRequest>(&parsed)) {
    out << kUsage << "\n\n" << help->text;
    if (std::string why = flush_report(out); !why.empty()) return report_unwritable(err, why);
    return 0;
  }
  Options& options = std::get<Options>(parsed);
  if (auto usage = apply_ci_environment(options, surroundings.variable)) {
    return usage_error(err, *usage);
  }
  auto writable = writable_folders(options, surroundings.variable);
  if (const auto* usage = std::get_if<UsageError>(&writable)) return usage_error(err, *usage);

  // Added cases depend on the project the settings name, so they are read
  // only now; a case that cannot be read stops the run before any starts.
  std::vector<TestCase> with_added;
  if (added_cases) {
    AddedCases added = added_cases(options.settings, given_cases);
    if (!added.errors.empty()) {
      // An error names a file and quotes what it read there: shown escaped,
      // one line each, whatever bytes the name or the file hold.
      for (const std::string& error : added.errors) {
        err << "error: " << shown_on_one_line(error) << '\n';
      }
      err << std::flush;
      return 2;
    }
    if (!added.cases.empty()) {
      with_added = given_cases;
      std::move(added.cases.begin(), added.cases.end(), std::back_inserter(with_added));
      std::stable_sort(with_added.begin(), with_added.end(),
                       [](const TestCase& a, const TestCase& b) { return a.name < b.name; });
    }
  }
  const std::vector<TestCase>& cases = with_added.empty() ? given_cases : with_added;

  std::vector<const TestCase*> selected;
  for (const TestCase& test : cases) {
    if (is_selected(test.name, options)) selected.push_back(&test);
  }
  // Only a run of every case can say which golden files none reads.
  const bool every_case = selected.size() == cases.size() && !options.shard;
  // A run that tests nothing must not pass unnoticed: a filter with a typo
  // would otherwise look exactly like a green run. An empty shard of a
  // selection is no such thing: more machines than cases leave some idle.
  const bool refused = selected.empty() && options.fail_without_cases;
  if (selected.empty()) {
    err << (refused ? "error" : "warning") << ": no case selected; the filters leave out all "
        << cases.size() << (cases.size() == 1 ? " case" : " cases")
        << (refused ? "\n" : " (--no-tests fail makes this an error)\n");
  }
  if (options.shard) selected = cases_of_shard(selected, *options.shard);
  // Tells the test engine that this program read its sharding variables.
  if (options.shard_status_file) {
    if (auto error = touch(*options.shard_status_file)) {
      err << "error: TEST_SHARD_STATUS_FILE: " << *error << '\n';
      return 2;
    }
  }
  if (options.list || options.list_families) {
    for (const TestCase* test : selected) {
      out << test->name << ": " << (options.list_families ? test->family : "test") << '\n';
    }
    if (std::string why = flush_report(out); !why.empty()) return report_unwritable(err, why);
    return refused ? 1 : 0;
  }

  std::vector<std::string> selected_names;
  for (const TestCase* test : selected) selected_names.push_back(test->name);
  if (auto usage =
          apply_run_under(options, selected_names, surroundings.variable, options.settings)) {
    return usage_error(err, *usage);
  }

  const bool sealed = surroundings.seal != nullptr && surroundings.seal->sealed();
  const std::string unsealed_because = surroundings.seal != nullptr
                                           ? surroundings.seal->unavailable()
                                           : std::string("this entry seals nothing");
  if (options.seal == SealMode::required && !sealed) {
    err << "error: --seal require: sealing is not available (" << unsealed_because << ")\n";
    return 2;
  }
  if (sealed) options.settings.sealed_run = surroundings.seal;
  if (surroundings.seal != nullptr) options.settings.sandbox_owner = surroundings.seal->owner();
  options.settings.live_sandboxes = surroundings.live_sandboxes;

  std::optional<std::uint64_t> seed;
  if (options.shuffle) {
    seed = options.shuffle_seed.value_or(random_shuffle_seed());
    shuffle_cases(selected, *seed);
  }

  ConsoleReporter console(out, err, console_report(options, seed, surroundings));
  if (options.no_capture) {
    // A line names its case only when another case may be printing too.
    const bool several = options.threads.value_or(default_threads()) > 1 && selected.size() > 1;
    options.settings.live_output = [&console, several](std::string_view name,
                                                       std::string_view line) {
      console.tool_output(several ? name : std::string_view(), line);
    };
  }
  ReporterList reporters;
  reporters.add(console);
  std::optional<JUnitReporter> junit;
  if (options.junit) {
    const std::string sealing = sealed                          ? "on"
                                : options.seal == SealMode::off ? "off"
                                : surroundings.seal == nullptr
                                    ? ""
                                    : "not available: " + unsealed_because;
    junit.emplace(*options.junit, JUnitRunFacts{seed, options.shard, sealing});
    // Found out now rather than after a long run.
    if (auto why = junit->prepare()) return report_unwritable(err, *why);
    reporters.add(*junit);
  }

  const RunPreamble preamble = preamble_source(options.settings);
  if (preamble.error) {
    err << "error: " << *preamble.error << '\n' << std::flush;
    return 2;
  }
  for (const std::string& warning : preamble.warnings) err << "warning: " << warning << '\n';
  for (const std::string& line : preamble.lines) out << line << '\n';
  if (const std::size_t removed = surroundings.abandoned_sandboxes_removed; removed > 0) {
    out << "removed " << removed << (removed == 1 ? " sandbox" : " sandboxes")
        << " left by earlier runs that were killed\n";
  }
  if (surroundings.seal != nullptr && !sealed && options.seal == SealMode::automatic) {
    out << "sealing: not available (" << unsealed_because << "); tool runs are contained by "
        << kUnsealedContainment << " only\n";
  }
  if (sealed) {
    for (const std::filesystem::path& folder : surroundings.seal->not_shadowed()) {
      out << "sealing: " << path_to_utf8(folder)
          << " is read-only, not shadowed: a sandbox around the suite locked a mount in it, so a "
             "write there fails in the tool instead of being named\n";
    }
    for (const std::filesystem::path& folder :
         std::get<std::vector<std::filesystem::path>>(writable)) {
      out << "writable in sealed runs: " << path_to_utf8(folder) << '\n';
    }
    if (options.share_network) out << "network: the host's (--share-network)\n";
  }
  const std::size_t filtered_out = cases.size() - selected.size();
  reporters.run_start(selected.size(), filtered_out);
  if (std::string why = reporters.write_error(); !why.empty()) stop.report_unwritable(why);
  const auto start = std::chrono::steady_clock::now();
  const std::vector<CaseOutcome> outcomes = run_cases(
      selected, options.threads.value_or(default_threads()), options.settings, reporters, stop);
  const std::optional<Interrupt> interruption = stop.interruption();
  reporters.run_end(RunSummary{selected, outcomes, filtered_out,
                               std::chrono::steady_clock::now() - start, interruption,
                               options.settings.bless});

  // An interrupted run still says when its JUnit report is missing.
  const std::string junit_error = junit ? junit->write_error() : std::string();
  if (interruption) {
    if (!junit_error.empty()) err << "golden_live: " << junit_error << '\n' << std::flush;
    return 128 + interruption->signal;
  }
  if (std::string why = stop.report_error(); !why.empty()) return report_unwritable(err, why);
  if (std::string why = reporters.write_error(); !why.empty()) return report_unwritable(err, why);
  const bool any_failed = std::any_of(outcomes.begin(), outcomes.end(), [](const CaseOutcome& o) {
    return o.verdict == Verdict::failed;
  });
  bool unreferenced_fail = false;
  if (every_case && !any_failed && !selected.empty()) {
    unreferenced_fail =
        report_unreferenced(options.unreferenced,
                            project_root(options.settings.project) / kGoldenDirectoryName,
                            outcomes, out);
    if (std::string why = flush_report(out); !why.empty()) return report_unwritable(err, why);
  }
  return any_failed || refused || unreferenced_fail ? 1 : 0;
}

int harness_main(const std::vector<std::string>& args, const std::vector<TestCase>& cases,
                 std::ostream& out, std::ostream& err, RunStop& stop, const RunPreamble& preamble,
                 const Surroundings& surroundings) {
  return harness_main(
      args, cases, out, err, stop, [&preamble](const SuiteSettings&) { return preamble; },
      surroundings);
}

int harness_main(const std::vector<std::string>& args, const std::vector<TestCase>& cases,
                 std::ostream& out, std::ostream& err, const RunPreamble& preamble,
                 const Surroundings& surroundings) {
  RunStop never_stopped;
  return harness_main(args, cases, out, err, never_stopped, preamble, surroundings);
}

namespace {

// Before any tool starts: each inherits it. Returns the arguments.
std::vector<std::string> arguments_without_dialogs(int argc, char** argv) {
  disable_error_dialogs();
  return command_line_arguments(argc, argv);
}

}  // namespace

ProgramEntry::ProgramEntry(int argc, char** argv)
    : args_(arguments_without_dialogs(argc, argv)),
      variable_([](const char* name) { return read_raw_environment_variable(name); }),
      stream_error_(prepare_report_stream()),
      // A run whose report cannot be written starts nothing.
      start_(stream_error_.empty() ? start_run(args_, variable_) : RunStart{}),
      notice_erases_line_(stderr_shows_colour() && variable_("TERM") != "dumb"),
      watch_([this](Interrupt interrupt) { on_interrupt(std::move(interrupt)); }) {}

ProgramEntry::~ProgramEntry() {
  if (exit_code_) start_.seal.release_caller(*exit_code_);
}

void ProgramEntry::on_interrupt(Interrupt interrupt) {
  const bool again = interrupts_++ > 0;
  // Through C's stdio, whose streams lock themselves: the report's own
  // writes may be under way on other threads.
  if (notice_erases_line_) std::fputs("\r\x1b[K", stderr);
  std::fputs(interrupt_notice(interrupt, again, live_sandboxes_.homes()).c_str(), stderr);
  std::fflush(stderr);
  if (!again) {
    stop_.interrupt(std::move(interrupt));
    return;
  }
  // What the report holds so far goes out; the sandboxes stay as they are.
  std::fflush(stdout);
  std::_Exit(128 + interrupt.signal);
}

int ProgramEntry::run(const std::vector<TestCase>& cases, const PreambleSource& preamble,
                      const CaseSource& added_cases) {
  if (!stream_error_.empty()) return report_unwritable(std::cerr, stream_error_);
  Surroundings surroundings;
  surroundings.variable = variable_;
  surroundings.out_reads_escapes = stdout_shows_colour();
  surroundings.out_columns = stdout_columns;
  surroundings.seal = &start_.seal;
  surroundings.abandoned_sandboxes_removed = start_.abandoned_sandboxes_removed;
  surroundings.live_sandboxes = &live_sandboxes_;
  exit_code_ =
      harness_main(args_, cases, std::cout, std::cerr, stop_, preamble, surroundings, added_cases);
  return *exit_code_;
}

}  // namespace golden_live::harness
