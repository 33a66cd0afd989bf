// The harness when a run cannot simply go to its end: a case that runs
// long, an interrupt, a report that can no longer be written.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sstream>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include "check/case_context.h"
#include "harness/main_entry.h"
#include "harness/reporter.h"
#include "harness/run_stop.h"
#include "harness/runner.h"

namespace golden_live::harness {
namespace {

using namespace std::chrono_literals;

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// Waits until the run is stopped, as a case's run of the tool does; fails
// the test after a while instead of hanging.
void wait_for_stop() {
  std::mutex mutex;
  std::condition_variable stopped;
  bool seen = false;
  const std::stop_callback on_stop(current_case().run_stop(), [&] {
    std::lock_guard lock(mutex);
    seen = true;
    stopped.notify_all();
  });
  std::unique_lock lock(mutex);
  if (!stopped.wait_for(lock, 20s, [&] { return seen; })) {
    throw std::runtime_error("the run was never stopped");
  }
}

// A case that runs past the threshold is named once, before its own end;
// a quick case never is.
TEST(HarnessStillRunning, NamedOnceWhileItRuns) {
  SuiteSettings settings;
  settings.still_running_after = 100ms;
  const std::vector<TestCase> cases = {
      {"quick", "unit.cc", 1, [] {}},
      {"slow", "unit.cc", 2, [] { std::this_thread::sleep_for(600ms); }},
  };
  const std::vector<const TestCase*> selected = {&cases[0], &cases[1]};
  for (const unsigned threads : {1u, 2u}) {
    std::ostringstream out, err;
    ConsoleReporter reporter(out, err);
    RunStop stop;
    const auto outcomes = run_cases(selected, {.threads = threads}, settings, reporter, stop);
    const std::string report = out.str();
    SCOPED_TRACE(report);
    EXPECT_EQ(outcomes[1].verdict, Verdict::passed);
    EXPECT_EQ(count_of(report, "is still running"), 1u);
    const std::size_t notice = report.find("test slow is still running after 0.1 seconds\n");
    ASSERT_NE(notice, std::string::npos);
    EXPECT_LT(notice, report.find("test slow ... ok\n"));
  }
}

// A slow case that starts once the one before it has been named is named
// too: the watcher, which then has no deadline to wait for, learns of it.
TEST(HarnessStillRunning, EachSlowCaseInARowIsNamed) {
  SuiteSettings settings;
  settings.still_running_after = 100ms;
  const std::vector<TestCase> cases = {
      {"slow_first", "unit.cc", 1, [] { std::this_thread::sleep_for(400ms); }},
      {"slow_second", "unit.cc", 2, [] { std::this_thread::sleep_for(400ms); }},
  };
  const std::vector<const TestCase*> selected = {&cases[0], &cases[1]};
  std::ostringstream out, err;
  ConsoleReporter reporter(out, err);
  RunStop stop;
  run_cases(selected, {.threads = 1}, settings, reporter, stop);
  const std::string report = out.str();
  SCOPED_TRACE(report);
  for (const std::string name : {"slow_first", "slow_second"}) {
    const std::size_t notice =
        report.find("test " + name + " is still running after 0.1 seconds\n");
    ASSERT_NE(notice, std::string::npos) << name;
    EXPECT_LT(notice, report.find("test " + name + " ... ok\n")) << name;
  }
}

// The threshold reads in whole seconds, as the default does.
TEST(HarnessStillRunning, DefaultThresholdReadsSixtySeconds) {
  std::ostringstream out, err;
  ConsoleReporter reporter(out, err);
  reporter.case_still_running({"golden_list_empty", "unit.cc", 1, {}},
                              SuiteSettings{}.still_running_after);
  EXPECT_EQ(out.str(), "test golden_list_empty is still running after 60 seconds\n");
}

// An interrupt while the second of three cases runs: that case learns of it
// through its context and is reported as stopped, the third never starts,
// the summary says what interrupted the run, and the status is 128 + 2.
TEST(HarnessInterrupt, StopsTheRunningCaseAndStartsNoOther) {
  RunStop stop;
  std::atomic<int> third_ran{0};
  const std::vector<TestCase> cases = {
      {"a_first", "unit.cc", 1, [] {}},
      {"b_interrupted", "unit.cc", 2,
       [&] {
         std::jthread signal_from_elsewhere([&] { stop.interrupt({2, "SIGINT"}); });
         wait_for_stop();
       }},
      {"c_never", "unit.cc", 3, [&] { ++third_ran; }},
  };
  std::ostringstream out, err;
  const int status = harness_main({"--test-threads", "1"}, cases, out, err, stop);
  const std::string report = out.str();
  EXPECT_EQ(status, 130) << report;
  EXPECT_EQ(third_ran.load(), 0);
  EXPECT_NE(report.find("test a_first ... ok\ntest b_interrupted ... stopped\n"), std::string::npos)
      << report;
  EXPECT_EQ(report.find("c_never"), std::string::npos) << report;
  EXPECT_EQ(report.find("failures:"), std::string::npos) << report;
  EXPECT_NE(report.find("\nresult: 1 passed, 0 failed; interrupted by SIGINT: 1 stopped, 1 not "
                        "run\n"),
            std::string::npos)
      << report;
  EXPECT_EQ(err.str(), "");
}

// An interrupt that comes before the run starts any case runs none.
TEST(HarnessInterrupt, BeforeTheFirstCaseRunsNothing) {
  RunStop stop;
  stop.interrupt({15, "SIGTERM"});
  std::atomic<int> ran{0};
  std::ostringstream out, err;
  const int status =
      harness_main({}, {{"a", "unit.cc", 1, [&] { ++ran; }}, {"b", "unit.cc", 2, [&] { ++ran; }}},
                   out, err, stop);
  EXPECT_EQ(status, 143);
  EXPECT_EQ(ran.load(), 0);
  EXPECT_NE(out.str().find("result: 0 passed, 0 failed; interrupted by SIGTERM: 0 stopped, 2 not "
                           "run\n"),
            std::string::npos)
      << out.str();
}

// A stream buffer that takes `room` bytes, then fails every write, like a
// pipe whose reader has gone.
class FailingBuffer : public std::streambuf {
 public:
  explicit FailingBuffer(std::size_t room) : room_(room) {}
  std::string taken;

 protected:
  int_type overflow(int_type c) override {
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    if (taken.size() >= room_) return traits_type::eof();
    taken.push_back(traits_type::to_char_type(c));
    return c;
  }

 private:
  std::size_t room_;
};

// The report fails after its first lines: the run ends at once with
// status 3 and the reason on err, and no case after the failing line runs.
TEST(HarnessReportStream, FailedWriteEndsTheRun) {
  std::atomic<int> ran{0};
  std::vector<TestCase> cases;
  for (const char* name : {"a", "b", "c", "d"}) {
    cases.push_back({name, "unit.cc", 1, [&] { ++ran; }});
  }
  for (const std::size_t room : {std::size_t{0}, std::size_t{25}}) {
    FailingBuffer buffer(room);
    std::ostream out(&buffer);
    std::ostringstream err;
    RunStop stop;
    ran = 0;
    const int status = harness_main({"--test-threads", "1"}, cases, out, err, stop);
    EXPECT_EQ(status, kReportUnwritable) << buffer.taken;
    EXPECT_EQ(err.str(), "golden_live: cannot write the report\n");
    EXPECT_EQ(ran.load(), room == 0 ? 0 : 1) << buffer.taken;
    EXPECT_EQ(stop.interruption(), std::nullopt);
  }
}

// --list and --help into a stream that fails: status 3, not success.
TEST(HarnessReportStream, FailedListOrHelpIsNoSuccess) {
  for (const char* option : {"--list", "--help"}) {
    FailingBuffer buffer(10);
    std::ostream out(&buffer);
    std::ostringstream err;
    const int status = harness_main({option}, {{"a_case", "unit.cc", 1, [] {}}}, out, err);
    EXPECT_EQ(status, kReportUnwritable) << option;
    EXPECT_EQ(err.str(), "golden_live: cannot write the report\n") << option;
  }
}

}  // namespace
}  // namespace golden_live::harness
