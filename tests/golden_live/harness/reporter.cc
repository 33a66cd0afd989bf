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

}  // namespace

void ConsoleReporter::run_start(std::size_t selected, std::size_t /*filtered_out*/) {
  std::lock_guard lock(mutex_);
  out_ << "\nrunning " << selected << (selected == 1 ? " test\n" : " tests\n") << std::flush;
}

void ConsoleReporter::case_end(const TestCase& test, const CaseOutcome& outcome) {
  std::lock_guard lock(mutex_);
  out_ << "test " << test.name << " ... " << (outcome.passed ? "ok" : "FAILED") << '\n';
  for (const std::string& note : outcome.notes) out_ << note << '\n';
  out_ << std::flush;
}

void ConsoleReporter::run_end(const RunSummary& summary) {
  std::lock_guard lock(mutex_);
  std::size_t passed = 0, failed = 0, blessed = 0;
  std::string failed_names;
  for (std::size_t i = 0; i < summary.cases.size(); ++i) {
    const CaseOutcome& outcome = summary.outcomes[i];
    blessed += outcome.blessed_files;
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
  out_ << "\nresult: " << passed << " passed, " << failed << " failed";
  if (summary.bless) {
    out_ << "; " << blessed << (blessed == 1 ? " golden file" : " golden files") << " blessed";
  }
  out_ << '\n'
       << summary.filtered_out << " filtered out; finished in " << seconds(summary.elapsed)
       << "\n\n"
       << std::flush;
}

}  // namespace golden_live::harness
