#include "harness/harness_main.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <ostream>
#include <system_error>
#include <thread>

#include "golden/golden_files.h"
#include "harness/failed_record.h"
#include "harness/json_reporter.h"
#include "harness/junit_reporter.h"
#include "harness/options.h"
#include "harness/report_stream.h"
#include "harness/reporter.h"
#include "harness/review_command.h"
#include "harness/run_under.h"
#include "harness/runner.h"
#include "harness/selection.h"
#include "harness/shuffle.h"
#include "harness/unreferenced_report.h"
#include "harness/writable_folders.h"
#include "system/paths.h"
#include "system/tool_location.h"
#include "system/unique_directory.h"
#include "text/escape.h"

namespace golden_live::harness {
namespace {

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

// Colour and the status line alike: on a terminal that reads escapes,
// unless it says it is dumb, or as the command line forces. Under --format
// json the console report goes to the error stream beside the stream for
// machines, and has neither unless asked.
bool shown(TerminalMode mode, const Options& options, const Surroundings& surroundings) {
  if (mode != TerminalMode::automatic) return mode == TerminalMode::always;
  return options.format == ReportFormat::text && surroundings.out_reads_escapes &&
         surroundings.variable("TERM") != "dumb";
}

ConsoleReportSettings console_report(const Options& options, std::optional<std::uint64_t> seed,
                                     const Surroundings& surroundings) {
  ConsoleReportSettings report{.colour = shown(options.color, options, surroundings),
                               .shuffle_seed = seed,
                               .report_time = options.report_time,
                               .slow_after = options.settings.still_running_after,
                               .status_line = std::nullopt};
  if (shown(options.progress, options, surroundings)) {
    StatusLine status_line;
    status_line.columns = surroundings.out_columns;
    report.status_line = std::move(status_line);
  }
  return report;
}

// The given cases with those of `added_cases`, in name order; exits with
// status 2 when a case could not be read.
std::variant<std::vector<TestCase>, int> all_cases(const std::vector<TestCase>& given,
                                                   const Options& options,
                                                   const CaseSource& added_cases,
                                                   std::ostream& err) {
  std::vector<TestCase> cases = given;
  if (!added_cases) return cases;
  AddedCases added = added_cases(options.settings, given);
  if (!added.errors.empty()) {
    // An error names a file and quotes what it read there: shown escaped,
    // one line each, whatever bytes the name or the file hold.
    for (const std::string& error : added.errors) {
      err << "error: " << shown_on_one_line(error) << '\n';
    }
    err << std::flush;
    return 2;
  }
  std::move(added.cases.begin(), added.cases.end(), std::back_inserter(cases));
  std::stable_sort(cases.begin(), cases.end(),
                   [](const TestCase& a, const TestCase& b) { return a.name < b.name; });
  return cases;
}

// Where the run keeps its record of failed cases, and whether it may: a
// folder a sealed tool may write holds no record anyone trusts.
struct RecordPlace {
  std::optional<FailedRecord> record;
  std::string refused;  ///< why there is no record; empty: there is one, or none was asked
};

RecordPlace record_place(const Surroundings& surroundings, const Options& options,
                         const std::vector<std::filesystem::path>& writable) {
  if (!surroundings.state_folder) return {};
  std::filesystem::path sandbox_parent = options.settings.sandbox_parent;
  if (sandbox_parent.empty()) {
    if (auto temporary = temporary_directory()) sandbox_parent = *temporary;
  }
  if (auto problem = record_folder_problem(*surroundings.state_folder, writable, sandbox_parent)) {
    return {std::nullopt, *problem};
  }
  return {FailedRecord(*surroundings.state_folder), {}};
}

// The names --rerun-failed runs, or the exit status when there are none to
// run: no record (2), one that is corrupt (2), or one of no failure (0).
std::variant<std::vector<std::string>, int> names_to_rerun(const RecordPlace& place,
                                                           const std::vector<TestCase>& cases,
                                                           std::ostream& err) {
  if (!place.record) {
    err << "error: --rerun-failed: no record of failed cases is kept: "
        << (place.refused.empty() ? std::string("this run names no state folder") : place.refused)
        << '\n';
    return 2;
  }
  auto read = place.record->read();
  if (auto* problem = std::get_if<std::string>(&read)) {
    std::error_code error;
    err << "error: --rerun-failed: " << *problem
        << (std::filesystem::exists(place.record->path(), error)
                ? "; run the suite without --rerun-failed to record its failed cases afresh\n"
                : "\n");
    return 2;
  }
  auto& names = std::get<std::vector<std::string>>(read);
  if (names.empty()) {
    err << "golden_live: --rerun-failed: no case failed in the last recorded run ("
        << path_to_utf8(place.record->path()) << "); nothing to rerun\n";
    return 0;
  }
  for (const std::string& name : names) {
    const bool exists = std::any_of(cases.begin(), cases.end(),
                                    [&](const TestCase& test) { return test.name == name; });
    if (!exists) err << "warning: --rerun-failed: " << name << " failed, but is no case any more\n";
  }
  return std::move(names);
}

// --list and --list-families: a line per selected case.
int list_cases(const Options& options, const Selection& selection, std::ostream& out,
               std::ostream& err) {
  if (options.format == ReportFormat::json) {
    out << json_case_list(selection.cases);
  } else {
    for (const TestCase* test : selection.cases) {
      out << test->name << ": " << (options.list_families ? test->family : "test") << '\n';
    }
  }
  if (std::string why = flush_report(out); !why.empty()) return report_unwritable(err, why);
  return selection.refused ? 1 : 0;
}

// The JUnit property and the stream's field that say how the run is sealed.
std::string sealing_fact(const Options& options, const Surroundings& surroundings, bool sealed) {
  if (sealed) return "on";
  if (options.seal == SealMode::off) return "off";
  if (surroundings.seal == nullptr) return "";
  return "not available: " + surroundings.seal->unavailable();
}

// What opens the console report, after the preamble's lines.
void write_run_header(std::ostream& out, const Options& options, const Surroundings& surroundings,
                      const std::vector<std::filesystem::path>& writable, bool sealed) {
  const AbandonedSweep& sweep = surroundings.abandoned_sandboxes;
  if (sweep.removed > 0) {
    out << "removed " << sweep.removed << (sweep.removed == 1 ? " sandbox" : " sandboxes")
        << " left by earlier runs that were killed\n";
  }
  // Said once a run, for as long as it stays: nothing else would show it.
  if (!sweep.first_left.empty()) {
    out << "cannot remove a sandbox left by an earlier run that was killed: " << sweep.first_left;
    if (sweep.more_left > 0) out << "; and " << sweep.more_left << " more such sandboxes";
    out << '\n';
  }
  if (surroundings.seal != nullptr && !sealed && options.seal == SealMode::automatic) {
    out << "sealing: not available (" << surroundings.seal->unavailable()
        << "); tool runs are contained by " << kUnsealedContainment << " only\n";
  }
  if (!sealed) return;
  for (const std::filesystem::path& folder : surroundings.seal->not_shadowed()) {
    out << "sealing: " << path_to_utf8(folder)
        << " is read-only, not shadowed: a sandbox around the suite locked a mount in it, so a "
           "write there fails in the tool instead of being named\n";
  }
  for (const std::filesystem::path& folder : writable) {
    out << "writable in sealed runs: " << path_to_utf8(folder) << '\n';
  }
  if (options.share_network) out << "network: the host's (--share-network)\n";
}

// The run's status once its cases have ended and its reports are written.
int run_status(const std::optional<Interrupt>& interruption, const RunStop& stop,
               const Reporter& reporters, const std::optional<JUnitReporter>& junit,
               bool any_failed, bool refused, std::ostream& err) {
  // An interrupted run still says when its JUnit report is missing.
  if (interruption) {
    if (junit && !junit->write_error().empty()) {
      err << "golden_live: " << junit->write_error() << '\n' << std::flush;
    }
    return 128 + interruption->signal;
  }
  if (std::string why = stop.report_error(); !why.empty()) return report_unwritable(err, why);
  if (std::string why = reporters.write_error(); !why.empty()) return report_unwritable(err, why);
  return any_failed || refused ? 1 : 0;
}

// What a run needs once its options, cases and selection are settled.
struct RunInputs {
  Options& options;
  const std::vector<TestCase>& cases;
  Selection& selection;
  const std::vector<std::filesystem::path>& writable;
  const RecordPlace& record;
};

// What the run's cases see of the seal the program entered, and whether
// the run may go on without one (--seal require).
bool enter_seal(Options& options, const Surroundings& surroundings, bool sealed,
                std::ostream& err) {
  if (options.seal == SealMode::required && !sealed) {
    err << "error: --seal require: sealing is not available ("
        << (surroundings.seal != nullptr ? surroundings.seal->unavailable()
                                         : std::string("this entry seals nothing"))
        << ")\n";
    return false;
  }
  if (sealed) options.settings.sealed_run = surroundings.seal;
  if (surroundings.seal != nullptr) options.settings.sandbox_owner = surroundings.seal->owner();
  options.settings.live_sandboxes = surroundings.live_sandboxes;
  return true;
}

// Once the cases have ended: the summary to every report, the exit status
// (also to the stream for machines), and the record of the failed cases.
int finish_run(const RunSummary& summary, ReporterList& reporters,
               const std::optional<JUnitReporter>& junit, std::optional<JsonReporter>& stream,
               const RunInputs& in, const RunStop& stop, std::ostream& console_out,
               std::ostream& err) {
  reporters.run_end(summary);
  std::vector<std::string> failed_names;
  for (std::size_t i = 0; i < summary.cases.size(); ++i) {
    if (summary.outcomes[i].verdict == Verdict::failed) {
      failed_names.push_back(summary.cases[i]->name);
    }
  }
  int status = run_status(summary.interruption, stop, reporters, junit, !failed_names.empty(),
                          in.selection.refused, err);
  // Only a run of every case, each of which passed, can say which golden
  // files none reads.
  const bool every_case = in.selection.cases.size() == in.cases.size() && !in.options.shard;
  if (status == 0 && every_case && !summary.cases.empty()) {
    if (report_unreferenced(in.options.unreferenced,
                            project_root(in.options.settings.project) / kGoldenDirectoryName,
                            summary.outcomes, console_out)) {
      status = 1;
    }
    if (std::string why = flush_report(console_out); !why.empty()) {
      status = report_unwritable(err, why);
    }
  }
  if (stream) {
    stream->finish(summary, status);
    if (std::string why = stream->write_error(); !why.empty() && status < 2) {
      status = report_unwritable(err, why);
    }
  }
  // A run cut short has no verdict on the cases it did not finish.
  if (in.record.record && !summary.interruption) {
    if (auto why = in.record.record->write(failed_names)) {
      err << "warning: cannot record the failed cases for --rerun-failed: " << *why << '\n';
    }
  }
  return status;
}

// Runs the selected cases and reports them; returns the exit status.
int run_selection(RunInputs in, std::ostream& out, std::ostream& err, RunStop& stop,
                  const PreambleSource& preamble_source, const Surroundings& surroundings) {
  Options& options = in.options;
  std::vector<const TestCase*>& selected = in.selection.cases;
  const bool sealed = surroundings.seal != nullptr && surroundings.seal->sealed();
  if (!enter_seal(options, surroundings, sealed, err)) return 2;

  std::optional<std::uint64_t> seed;
  if (options.shuffle) {
    seed = options.shuffle_seed.value_or(random_shuffle_seed());
    shuffle_cases(selected, *seed);
  }

  const bool json = options.format == ReportFormat::json;
  std::ostream& console_out = json ? err : out;
  ConsoleReporter console(console_out, err, console_report(options, seed, surroundings));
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
  const std::string sealing = sealing_fact(options, surroundings, sealed);
  std::optional<JUnitReporter> junit;
  if (options.junit) {
    junit.emplace(*options.junit, JUnitRunFacts{seed, options.shard, sealing, options.fail_fast});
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
  if (!in.record.refused.empty()) {
    err << "warning: the failed cases are not recorded for --rerun-failed: " << in.record.refused
        << "; set GOLDEN_LIVE_STATE_DIR to a folder outside it\n";
  }
  for (const std::string& line : preamble.lines) console_out << line << '\n';
  write_run_header(console_out, options, surroundings, in.writable, sealed);
  std::optional<JsonReporter> stream;
  if (json) {
    stream.emplace(out, JsonRunFacts{preamble.tool, preamble.project_root, sealing, seed});
    reporters.add(*stream);
  }

  const std::size_t filtered_out = in.cases.size() - selected.size();
  reporters.run_start(selected.size(), filtered_out);
  if (std::string why = reporters.write_error(); !why.empty()) stop.report_unwritable(why);
  const auto start = std::chrono::steady_clock::now();
  const RunPlan plan{.threads = options.threads.value_or(default_threads()),
                     .retries = options.retries.value_or(0),
                     .fail_fast = options.fail_fast};
  const std::vector<CaseOutcome> outcomes =
      run_cases(selected, plan, options.settings, reporters, stop);
  const RunSummary summary{selected,
                           outcomes,
                           filtered_out,
                           std::chrono::steady_clock::now() - start,
                           stop.interruption(),
                           options.settings.bless,
                           plan.retries,
                           options.fail_fast};
  return finish_run(summary, reporters, junit, stream, in, stop, console_out, err);
}

}  // namespace

unsigned default_threads() { return std::max(1u, std::thread::hardware_concurrency()); }

int harness_main(const std::vector<std::string>& args, const std::vector<TestCase>& given_cases,
                 std::ostream& out, std::ostream& err, RunStop& stop,
                 const PreambleSource& preamble_source, const Surroundings& surroundings,
                 const CaseSource& added_cases) {
  // review, accept and reject read the rest of the words as a run's.
  const auto review = review_command(args);
  if (const auto* usage = std::get_if<UsageError>(&review)) return usage_error(err, *usage);
  const auto* command = std::get_if<ReviewCommand>(&review);
  ParsedOptions parsed = parse_options(command != nullptr ? command->run_args : args);
  if (const auto* usage = std::get_if<UsageError>(&parsed)) return usage_error(err, *usage);
  if (const auto* help = std::get_if<HelpRequest>(&parsed)) {
    out << kUsage << "\n\n" << help->text;
    if (std::string why = flush_report(out); !why.empty()) return report_unwritable(err, why);
    return 0;
  }
  Options& options = std::get<Options>(parsed);
  // The command word is no filter of the cases.
  if (command != nullptr) options.filters.erase(options.filters.begin());
  if (auto usage = apply_ci_environment(options, surroundings.variable)) {
    return usage_error(err, *usage);
  }
  // An installed program in another checkout would fail every case on
  // golden files it cannot find; it says what is missing instead.
  if (auto missing = missing_project_root(options.settings.project)) {
    err << "error: " << *missing << '\n' << std::flush;
    return 2;
  }
  auto writable = writable_folders(options, surroundings.variable);
  if (const auto* usage = std::get_if<UsageError>(&writable)) return usage_error(err, *usage);
  const auto& writable_list = std::get<std::vector<std::filesystem::path>>(writable);

  // Added cases depend on the project the settings name, so they are read
  // only now; a case that cannot be read stops the run before any starts.
  auto read = all_cases(given_cases, options, added_cases, err);
  if (const int* status = std::get_if<int>(&read)) return *status;
  const std::vector<TestCase>& cases = std::get<std::vector<TestCase>>(read);
  if (command != nullptr) {
    return run_review_command(*command, options, cases, out, err, surroundings);
  }

  const RecordPlace record = record_place(surroundings, options, writable_list);
  std::optional<std::vector<std::string>> rerun;
  if (options.rerun_failed) {
    auto names = names_to_rerun(record, cases, err);
    if (const int* status = std::get_if<int>(&names)) return *status;
    rerun = std::get<std::vector<std::string>>(std::move(names));
  }
  Selection selection = select_cases(cases, options, rerun ? &*rerun : nullptr);
  for (const std::string& message : selection.messages) err << message << '\n';
  // Tells the test engine that this program read its sharding variables.
  if (options.shard_status_file) {
    if (auto error = touch(*options.shard_status_file)) {
      err << "error: TEST_SHARD_STATUS_FILE: " << *error << '\n';
      return 2;
    }
  }
  if (options.list || options.list_families) return list_cases(options, selection, out, err);

  std::vector<std::string> selected_names;
  for (const TestCase* test : selection.cases) selected_names.push_back(test->name);
  if (auto usage =
          apply_run_under(options, selected_names, surroundings.variable, options.settings)) {
    return usage_error(err, *usage);
  }
  return run_selection({options, cases, selection, writable_list, record}, out, err, stop,
                       preamble_source, surroundings);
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

}  // namespace golden_live::harness
