#include "harness/runner.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <iterator>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "check/failure.h"
#include "golden/golden_checks.h"
#include "harness/report_text.h"
#include "seal/sealed_run.h"

namespace golden_live::harness {
namespace {

using Clock = std::chrono::steady_clock;

// What one worker is doing, for the notice about a case that runs long.
struct WorkerSlot {
  const TestCase* test = nullptr;  // none: between cases
  Clock::time_point started;
  bool named = false;  // its "still running" line is out
};

// The checks that stand under --debugger: whether the tool ran, how it
// ended, and what the seal found; the others read its output.
bool about_the_run_itself(const std::string& check) {
  return check == "tool run" || check == "exit code" || check == kExitCodeCheck ||
         check == "sandbox seal";
}

}  // namespace

CaseOutcome run_case(const TestCase& test, const SuiteSettings& settings,
                     std::stop_token run_stop) {
  const auto start = Clock::now();
  CaseContext context(settings, test.name, std::move(run_stop));
  const CurrentCaseScope scope(context);
  CaseOutcome outcome;
  outcome.verdict = Verdict::failed;
  std::string message;
  try {
    test.body();
    outcome.verdict = Verdict::passed;
  } catch (const Failure& failure) {
    if (settings.debugger && !about_the_run_itself(failure.check())) {
      // The tool's output went to the terminal: what the case would have
      // checked of it was not there to check.
      outcome.verdict = Verdict::passed;
      context.add_note(
          "    under --debugger the tool's output went to the terminal, so the checks "
          "of its output were not made (the first: " +
          (failure.check().empty() ? std::string("the case's own") : failure.check()) + ")");
    } else {
      message = failure.message();
      outcome.failed_check = failure.check();
    }
  } catch (const std::exception& e) {
    message = e.what();
  } catch (...) {
    message = "the case threw an exception that is not a std::exception";
  }
  // What a sealed tool wrote outside its sandbox fails the case whatever
  // else it did: after the case's own message, one line a path.
  if (const std::vector<std::string> outside = context.take_outside_writes(); !outside.empty()) {
    std::string lines;
    for (const std::string& line : outside) lines += '\n' + line;
    if (outcome.verdict == Verdict::passed) {
      outcome.verdict = Verdict::failed;
      outcome.failed_check = "sandbox seal";
      message = lines.substr(1);
    } else {
      message = with_lines_after(std::move(message), lines);
    }
  }
  outcome.message = report_text(message);
  outcome.notes = context.take_notes();
  for (std::string& note : outcome.notes) note = report_text(note);
  outcome.blessed_files = context.blessed_files();
  outcome.golden_files_read = context.take_golden_files_read();
  if (outcome.verdict == Verdict::failed) {
    outcome.rerun_lines = context.take_rerun_lines();
    for (std::string& line : outcome.rerun_lines) line = report_text(line);
  }
  outcome.kept_sandbox = context.kept_sandbox();
  outcome.warnings = context.take_warnings();
  for (std::string& warning : outcome.warnings) warning = report_text(warning);
  outcome.duration = Clock::now() - start;
  return outcome;
}

CaseOutcome run_case_tries(const TestCase& test, const SuiteSettings& settings, unsigned retries,
                           std::stop_token run_stop) {
  // A debugger's session is the user's: it is not started again unasked.
  const unsigned allowed = settings.run_under.empty() ? retries + 1 : 1;
  SuiteSettings trial = settings;
  trial.bless = false;
  trial.keep_failed = false;
  std::vector<FailedTry> failures;
  std::vector<std::string> warnings;
  std::chrono::nanoseconds duration{};
  for (unsigned attempt = 1;; ++attempt) {
    const bool last = attempt == allowed;
    CaseOutcome outcome = run_case(test, last ? settings : trial, run_stop);
    duration += outcome.duration;
    if (outcome.verdict == Verdict::failed && !last && !run_stop.stop_requested()) {
      failures.push_back({std::move(outcome.message), std::move(outcome.failed_check)});
      // What a try left behind stays said, whichever try the verdict is.
      warnings.insert(warnings.end(), std::make_move_iterator(outcome.warnings.begin()),
                      std::make_move_iterator(outcome.warnings.end()));
      continue;
    }
    if (outcome.verdict == Verdict::passed && !failures.empty() && outcome.blessed_files == 0) {
      outcome.verdict = Verdict::flaky;
    }
    warnings.insert(warnings.end(), std::make_move_iterator(outcome.warnings.begin()),
                    std::make_move_iterator(outcome.warnings.end()));
    outcome.warnings = std::move(warnings);
    outcome.tries = attempt;
    outcome.allowed_tries = allowed;
    outcome.earlier_failures = std::move(failures);
    outcome.duration = duration;
    return outcome;
  }
}

std::vector<CaseOutcome> run_cases(const std::vector<const TestCase*>& cases, const RunPlan& plan,
                                   const SuiteSettings& settings, Reporter& reporter,
                                   RunStop& stop) {
  std::vector<CaseOutcome> outcomes(cases.size());
  const std::size_t workers =
      std::clamp<std::size_t>(plan.threads, 1, std::max<std::size_t>(cases.size(), 1));
  std::atomic<std::size_t> next{0};
  // Set by the first failure under --fail-fast: no further case starts.
  std::atomic<bool> failed_fast{false};
  std::mutex mutex;  // guards `slots`, `finished` and `watcher_idle`
  std::condition_variable changed;
  std::vector<WorkerSlot> slots(workers);
  std::size_t finished = 0;
  // The watcher waits with no deadline: no case it has not named is running.
  bool watcher_idle = false;

  const auto check_report = [&] {
    if (std::string why = reporter.write_error(); !why.empty()) {
      stop.report_unwritable(std::move(why));
    }
  };

  // Each worker takes the next case not yet taken, until none is left or the
  // run stops; every slot of `outcomes` is written by exactly one worker,
  // and read only after all have joined.
  const auto work = [&](WorkerSlot& slot) {
    for (std::size_t i;
         !stop.requested() && !failed_fast && (i = next.fetch_add(1)) < cases.size();) {
      bool wake_watcher = false;
      {
        std::lock_guard lock(mutex);
        slot = WorkerSlot{cases[i], Clock::now(), false};
        // A watcher waiting for an earlier deadline sees this one when it
        // wakes; cases start in order, so none is earlier. Waking it for
        // every case would cost a thread switch a case.
        wake_watcher = watcher_idle;
      }
      if (wake_watcher) changed.notify_all();
      reporter.case_start(*cases[i]);
      CaseOutcome outcome = run_case_tries(*cases[i], settings, plan.retries, stop.token());
      if (plan.fail_fast && outcome.verdict == Verdict::failed) failed_fast = true;
      // Whatever it did after the stop (its tool killed, a check failing on
      // that) is no verdict. Its notes stay: a golden file it blessed before
      // the stop has been rewritten all the same.
      if (stop.requested()) {
        outcome = CaseOutcome{.verdict = Verdict::stopped,
                              .message = {},
                              .failed_check = {},
                              .rerun_lines = {},
                              .notes = std::move(outcome.notes),
                              .blessed_files = outcome.blessed_files,
                              .duration = outcome.duration,
                              .warnings = std::move(outcome.warnings),
                              .golden_files_read = {}};
      }
      {
        std::lock_guard lock(mutex);
        slot.test = nullptr;
      }
      outcomes[i] = std::move(outcome);
      reporter.case_end(*cases[i], outcomes[i]);
      check_report();
    }
    std::lock_guard lock(mutex);
    ++finished;
    changed.notify_all();
  };

  if (settings.sealed_run != nullptr) settings.sealed_run->threads_will_run(workers);
  // A process or memory limit may refuse threads: the run goes on with
  // those that started, on this thread alone when none did, and says so.
  std::vector<std::jthread> pool;
  pool.reserve(workers);
  std::string refused;
  for (WorkerSlot& slot : slots) {
    try {
      pool.emplace_back(work, std::ref(slot));
    } catch (const std::system_error& error) {
      refused = error.what();
      break;
    }
  }
  if (pool.size() < workers) {
    reporter.run_warning("could start only " + std::to_string(pool.size()) + " of " +
                         std::to_string(workers) + " threads (" + refused + "); the cases run on " +
                         (pool.empty()       ? std::string("the main thread alone")
                          : pool.size() == 1 ? std::string("1 thread")
                                             : std::to_string(pool.size()) + " threads"));
    {
      std::lock_guard lock(mutex);
      finished += workers - pool.size() - (pool.empty() ? 1 : 0);
    }
    if (pool.empty()) work(slots.front());
  }

  // This thread watches the workers: it names each case that runs longer
  // than the threshold, once, until every worker has finished.
  std::unique_lock lock(mutex);
  while (finished < workers) {
    const auto now = Clock::now();
    auto wake = Clock::time_point::max();
    std::vector<const TestCase*> overdue;
    for (WorkerSlot& slot : slots) {
      if (slot.test == nullptr || slot.named) continue;
      const auto due = slot.started + settings.still_running_after;
      if (due <= now) {
        slot.named = true;
        overdue.push_back(slot.test);
      } else {
        wake = std::min(wake, due);
      }
    }
    if (!overdue.empty() && !stop.requested()) {
      lock.unlock();
      for (const TestCase* test : overdue) {
        reporter.case_still_running(*test, settings.still_running_after);
      }
      check_report();
      lock.lock();
      continue;
    }
    watcher_idle = wake == Clock::time_point::max();
    if (watcher_idle) {
      changed.wait(lock);
    } else {
      changed.wait_until(lock, wake);
    }
  }
  lock.unlock();
  pool.clear();  // joins
  return outcomes;
}

}  // namespace golden_live::harness
