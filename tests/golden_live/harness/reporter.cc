#include "harness/reporter.h"

#include <cstdio>
#include <ostream>

namespace golden_live::harness {
namespace {

std::string seconds(std::chrono::nanoseconds d) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2fs", std::chrono::duration<double>(d).count());
  return buf;
}

constexpr std::string_view kGreen = "\x1b[32m";
constexpr std::string_view kRed = "\x1b[31m";
constexpr std::string_view kReset = "\x1b[0m";

}  // namespace

void ConsoleReporter::run_start(std::size_t selected, std::size_t /*filtered_out*/) {
  std::lock_guard lock(mutex_);
  out_ << "\nrunning " << selected << (selected == 1 ? " test\n" : " tests\n");
  if (shuffle_seed_) out_ << "shuffle seed: " << *shuffle_seed_ << '\n';
  out_ << std::flush;
}

std::string ConsoleReporter::coloured(std::string_view colour, std::string_view text) const {
  if (!colour_) return std::string(text);
  std::string out(colour);
  out += text;
  out += kReset;
  return out;
}

void ConsoleReporter::case_end(const TestCase& test, const CaseOutcome& outcome) {
  std::lock_guard lock(mutex_);
  out_ << "test " << test.name << " ... "
       << (outcome.passed ? coloured(kGreen, "ok") : coloured(kRed, "FAILED")) << '\n';
  for (const std::string& note : outcome.notes) out_ << note << '\n';
  out_ << std::flush;
}

void ConsoleReporter::run_end(const RunSummary& summary) {
  std::lock_guard lock(mutex_);
  std::size_t passed = 0, failed = 0;
  std::string failed_names;
  for (std::size_t i = 0; i < summary.cases.size(); ++i) {
    const CaseOutcome& outcome = summary.outcomes[i];
    if (outcome.passed) {
      ++passed;
      continue;
    }
    if (failed++ == 0) out_ << "\nfailures:\n";
    const TestCase& test = *summary.cases[i];
    out_ << "\n---- " << test.name << " ----\n"
         << outcome.message << '\n'
         << "(case defined at " << test.file << ':' << test.line << ")\n";
    failed_names += "    " + test.name + '\n';
  }
  if (failed > 0) out_ << "\nfailures:\n" << failed_names;
  const std::string passed_text = std::to_string(passed) + " passed";
  const std::string failed_text = std::to_string(failed) + " failed";
  out_ << "\nresult: " << (passed > 0 ? coloured(kGreen, passed_text) : passed_text) << ", "
       << (failed > 0 ? coloured(kRed, failed_text) : failed_text) << '\n'
       << summary.filtered_out << " filtered out; finished in " << seconds(summary.elapsed)
       << "\n\n"
       << std::flush;
}

void ReporterList::run_start(std::size_t selected, std::size_t filtered_out) {
  for (Reporter* reporter : reporters_) reporter->run_start(selected, filtered_out);
}

void ReporterList::case_end(const TestCase& test, const CaseOutcome& outcome) {
  for (Reporter* reporter : reporters_) reporter->case_end(test, outcome);
}

void ReporterList::run_end(const RunSummary& summary) {
  for (Reporter* reporter : reporters_) reporter->run_end(summary);
}

}  // namespace golden_live::harness
