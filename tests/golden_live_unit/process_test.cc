#include "process/process.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "check/failure.h"
#include "process/command.h"
#include "process/orphan_sweep.h"
#include "unit_support/pattern.h"
#include "unit_support/scratch.h"

extern char** environ;

namespace golden_live {
namespace {

using namespace std::chrono_literals;
using unit::child_program;
using unit::pattern;

Command child(const std::vector<std::string>& arguments) {
  return Command(child_program()).args(arguments);
}

ToolRun run_or_stop(const Command& command) {
  common::Expected<ToolRun> run = command.run();
  if (!run) {
    ADD_FAILURE() << "start error: " << run.error();
    return {};
  }
  return std::move(run).value();
}

// Compares large byte strings without printing megabytes on a mismatch.
testing::AssertionResult same_bytes(std::string_view actual, std::string_view expected) {
  if (actual == expected) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "sizes " << actual.size() << " and " << expected.size()
                                     << "; " << first_difference(actual, expected);
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Several megabytes on both streams at once arrive complete and apart.
TEST(RunProcess, CapturesLargeOutputOnBothStreams) {
  constexpr std::size_t kOut = 8 << 20, kErr = 6 << 20;
  const ToolRun result =
      run_or_stop(child({"flood", std::to_string(kOut), std::to_string(kErr), "5"}));
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_TRUE(same_bytes(result.stdout_bytes, pattern(kOut, 5)));
  EXPECT_TRUE(same_bytes(result.stderr_bytes, pattern(kErr, 6)));
  EXPECT_NE(result.end, RunEnd::timed_out);
}

// Two streams of a few megabytes: one of them is read on a thread of its
// own, and its end, not the grace period for held streams, ends the run.
TEST(RunProcess, LargeStreamsEndTheRunAtTheirEnd) {
  constexpr std::size_t kEach = 3 << 19;  // past the 1 MiB that hands a stream over
  const auto start = std::chrono::steady_clock::now();
  const ToolRun result =
      run_or_stop(child({"flood", std::to_string(kEach), std::to_string(kEach), "11"}));
  EXPECT_LT(seconds_since(start), 0.75 * std::chrono::duration<double>(kHeldStreamGrace).count());
  EXPECT_EQ(result.stdout_end, StreamEnd::complete);
  EXPECT_EQ(result.stderr_end, StreamEnd::complete);
  EXPECT_TRUE(same_bytes(result.stdout_bytes, pattern(kEach, 11)));
  EXPECT_TRUE(same_bytes(result.stderr_bytes, pattern(kEach, 12)));
}

// Output on one stream only, and none at all, are captured as such.
TEST(RunProcess, CapturesOneSidedAndEmptyOutput) {
  const ToolRun only_err = run_or_stop(child({"flood", "0", "300000", "1"}));
  EXPECT_EQ(only_err.stdout_bytes, "");
  EXPECT_TRUE(same_bytes(only_err.stderr_bytes, pattern(300000, 2)));
  const ToolRun silent = run_or_stop(child({"exit", "0"}));
  EXPECT_EQ(silent.stdout_bytes, "");
  EXPECT_EQ(silent.stderr_bytes, "");
}

// A child that reads its input sees end of input at once.
TEST(RunProcess, StdinIsAtEndOfInput) {
  const auto start = std::chrono::steady_clock::now();
  const ToolRun result = run_or_stop(child({"read-stdin"}));
  EXPECT_EQ(result.stdout_bytes, "stdin bytes: 0");
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_LT(seconds_since(start), 30.0);
}

// Exit codes come back as they are, non-zero ones included.
TEST(RunProcess, ReportsExitCodes) {
  for (const int code : {0, 1, 2, 101, 255}) {
    EXPECT_EQ(run_or_stop(child({"exit", std::to_string(code)})).exit_code, code) << code;
  }
}

// A child ended by a signal has no exit code, and the run names the signal.
TEST(RunProcess, SignalLeavesNoExitCode) {
  const std::pair<const char*, int> signals[] = {
      {"KILL", SIGKILL}, {"TERM", SIGTERM}, {"INT", SIGINT}};
  for (const auto& [signal_name, number] : signals) {
    const ToolRun result = run_or_stop(child({"raise", signal_name}));
    EXPECT_FALSE(result.exit_code.has_value()) << signal_name << ": " << *result.exit_code;
    EXPECT_EQ(result.end, RunEnd::signalled) << signal_name;
    EXPECT_EQ(result.signal, number) << signal_name;
    EXPECT_EQ(result.stdout_bytes, "") << signal_name;
  }
  const ToolRun exited = run_or_stop(child({"exit", "3"}));
  EXPECT_EQ(exited.end, RunEnd::exited);
  EXPECT_FALSE(exited.signal.has_value());
}

struct LimitRow {
  const char* scenario;
  std::size_t out, err;  ///< what the child writes
  std::size_t limit;
  StreamEnd out_end, err_end;
};

// Each stream keeps up to the limit; only a stream that offers a byte more
// is cut off, and it keeps exactly the first `limit` bytes.
TEST(RunProcess, OutputLimitCutsOffOnlyPastIt) {
  constexpr StreamEnd kWhole = StreamEnd::complete, kCut = StreamEnd::cut_off;
  const LimitRow rows[] = {
      {"both exactly at the limit", 1000, 1000, 1000, kWhole, kWhole},
      {"stdout one byte past it", 1001, 10, 1000, kCut, kWhole},
      {"stderr far past it", 0, 5 << 20, 1 << 20, kWhole, kCut},
      {"a limit of nothing, nothing written", 0, 0, 0, kWhole, kWhole},
      {"a limit of nothing, one byte written", 1, 0, 0, kCut, kWhole},
  };
  for (const LimitRow& row : rows) {
    Command command = child({"flood", std::to_string(row.out), std::to_string(row.err), "3"});
    const ToolRun run = run_or_stop(command.max_output(row.limit));
    EXPECT_EQ(run.stdout_end, row.out_end) << row.scenario;
    EXPECT_EQ(run.stderr_end, row.err_end) << row.scenario;
    EXPECT_TRUE(same_bytes(run.stdout_bytes, pattern(row.out, 3).substr(0, row.limit)))
        << row.scenario;
    EXPECT_TRUE(same_bytes(run.stderr_bytes, pattern(row.err, 4).substr(0, row.limit)))
        << row.scenario;
  }
}

// A child that goes on writing past the limit is ended by its failed write
// (SIGPIPE): the run holds the first bytes only, instead of reading on.
TEST(RunProcess, OutputLimitEndsAWriterThatGoesOn) {
  const ToolRun run = run_or_stop(
      child({"flood", std::to_string(std::size_t{64} << 20), "0", "7"}).max_output(1 << 20));
  EXPECT_EQ(run.stdout_end, StreamEnd::cut_off);
  EXPECT_EQ(run.stdout_bytes.size(), std::size_t{1} << 20);
  EXPECT_EQ(run.signal, SIGPIPE);
}

// Each argument reaches the child as one word, with nothing a shell would do.
TEST(RunProcess, PassesArgumentsAsSeparateWords) {
  const std::vector<std::string> words = {
      "pick-spec", "--resolve", "../etc/passwd", "",        "two words", "$HOME",
      "*",         "a\"b'c",    "line\nbreak",   "\xC3\xA9"};
  std::vector<std::string> arguments = {"args"};
  arguments.insert(arguments.end(), words.begin(), words.end());
  std::string expected;
  for (const std::string& word : words) expected += word + '\0';
  EXPECT_EQ(run_or_stop(child(arguments)).stdout_bytes, expected);
}

// Without a working directory the child runs in ours; with one, in that one.
TEST(RunProcess, WorkingDirectory) {
  EXPECT_EQ(run_or_stop(child({"cwd"})).stdout_bytes, std::filesystem::current_path().string());

  const TempDirectory scratch = temp_directory_or_fail();
  const std::filesystem::path repo = scratch.path() / "repo";
  std::filesystem::create_directory(repo);
  EXPECT_EQ(run_or_stop(child({"cwd"}).current_dir(repo)).stdout_bytes,
            std::filesystem::canonical(repo).string());
}

// Overrides replace or add variables; every other variable arrives unchanged.
TEST(RunProcess, EnvironmentIsInheritedWithOverrides) {
  const std::vector<std::pair<std::string, std::string>> overrides = {
      {"HOME", "/sandbox/home"},
      {"USERPROFILE", "/sandbox/home"},
      {"QEL_HOME", "/sandbox/home/.qel"},
      {"GOLDEN_LIVE_UNIT_EXTRA", "a=b c"}};
  Command command = child({"environ"});
  for (const auto& [name, value] : overrides) command.env(name, value);
  std::vector<std::string> expected;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text(*entry);
    const std::string name = text.substr(0, text.find('='));
    const bool overridden = std::any_of(overrides.begin(), overrides.end(),
                                        [&](const auto& o) { return o.first == name; });
    if (!overridden) expected.push_back(text);
  }
  for (const auto& [name, value] : overrides) expected.push_back(name + "=" + value);

  std::vector<std::string> seen;
  const std::string dump(run_or_stop(command).stdout_bytes);
  for (std::size_t at = 0, end; (end = dump.find('\n', at)) != std::string::npos; at = end + 1) {
    seen.push_back(dump.substr(at, end - at));
  }
  std::sort(expected.begin(), expected.end());
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, expected);
}

// A program that is missing, empty, not executable or not a program is a start error.
TEST(RunProcess, StartErrorsNameTheSystemCall) {
  const TempDirectory scratch = temp_directory_or_fail();
  const std::filesystem::path not_executable = scratch.path() / "plain.txt";
  const std::filesystem::path not_a_program = scratch.path() / "script";
  { std::ofstream(not_executable) << "text"; }
  { std::ofstream(not_a_program) << "no interpreter line\n"; }
  std::filesystem::permissions(not_a_program, std::filesystem::perms::owner_all);

  const std::string programs[] = {"/nonexistent/golden_live/vesk", "", not_executable.string(),
                                  not_a_program.string(), scratch.path().string()};
  for (const std::string& program : programs) {
    const common::Expected<ToolRun> run = Command(program).run();
    ASSERT_FALSE(run) << "started " << program;
    EXPECT_EQ(run.error().rfind("posix_spawn: ", 0), 0u) << run.error();
  }
  EXPECT_NE(
      Command("/nonexistent/golden_live/vesk").run().error().find("No such file or directory"),
      std::string::npos);
}

// A working directory that does not exist stops the start instead of running elsewhere.
TEST(RunProcess, MissingWorkingDirectoryIsAStartError) {
  EXPECT_FALSE(child({"cwd"}).current_dir("/nonexistent/golden_live/repo").run());
}

// Many runs from several threads at once are each captured whole, and a slow
// child does not hold up the fast ones started beside it. A run that got hold
// of the slow child's pipe ends (or gave it its own) could only end after the
// slow child does, so every fast run that began well before the slow run
// ended must have ended before it.
TEST(RunProcess, ConcurrentRunsStayApart) {
  using Clock = std::chrono::steady_clock;
  constexpr int kRuns = 32, kThreads = 8;
  // Not the first job, so that the slow child starts while other threads are
  // in the middle of their runs, with their pipes open.
  constexpr int kSlowRun = 4;
  constexpr auto kSlowSleep = 5s;
  constexpr auto kTimeToFinish = 2s;  // ample for a fast run, even on a loaded machine
  std::vector<Clock::time_point> starts(kRuns), ends(kRuns);
  std::vector<std::string> problems(kRuns);
  std::atomic<int> next{0};
  {
    std::vector<std::jthread> pool;
    for (int t = 0; t < kThreads; ++t) {
      pool.emplace_back([&] {
        for (int i; (i = next.fetch_add(1)) < kRuns;) {
          starts[i] = Clock::now();
          if (i == kSlowRun) {
            const auto slow_ms = std::chrono::milliseconds(kSlowSleep).count();
            const ToolRun slow = run_or_stop(child({"sleep", std::to_string(slow_ms)}));
            if (slow.exit_code != 0) problems[i] = "slow child failed";
          } else {
            const std::size_t size = 20000 + static_cast<std::size_t>(i) * 797;
            const auto seed = static_cast<unsigned>(i * 2);
            const ToolRun fast = run_or_stop(child(
                {"flood", std::to_string(size), std::to_string(size / 2), std::to_string(seed)}));
            if (fast.stdout_bytes != pattern(size, seed)) problems[i] += "stdout differs; ";
            if (fast.stderr_bytes != pattern(size / 2, seed + 1)) problems[i] += "stderr differs; ";
            if (fast.exit_code != 0) problems[i] += "exit code; ";
          }
          ends[i] = Clock::now();
        }
      });
    }
  }
  for (int i = 0; i < kRuns; ++i) EXPECT_EQ(problems[i], "") << "run " << i;
  EXPECT_GE(ends[kSlowRun] - starts[kSlowRun], kSlowSleep);
  int overlapping = 0;
  for (int i = 0; i < kRuns; ++i) {
    if (i == kSlowRun || starts[i] + kTimeToFinish > ends[kSlowRun]) continue;
    ++overlapping;
    EXPECT_LT(ends[i], ends[kSlowRun]) << "fast run " << i << " waited for the slow one";
  }
  EXPECT_GT(overlapping, 0) << "no fast run ran beside the slow one";
}

// Blocks SIGTERM in the calling thread for its lifetime.
class BlockedSigterm {
 public:
  BlockedSigterm() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, &saved_);
  }
  ~BlockedSigterm() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
  BlockedSigterm(const BlockedSigterm&) = delete;
  BlockedSigterm& operator=(const BlockedSigterm&) = delete;

 private:
  sigset_t saved_;
};

// The child starts with an empty signal mask even when the caller blocks SIGTERM.
TEST(RunProcess, ChildDoesNotInheritTheSignalMask) {
  const BlockedSigterm blocked;
  EXPECT_FALSE(run_or_stop(child({"raise", "TERM"})).exit_code.has_value())
      << "SIGTERM stayed blocked in the child";
  EXPECT_EQ(run_or_stop(child({"signals"})).stdout_bytes, "blocked:\nignored:\n");
}

// A parent that ignores and blocks signals still starts its child with defaults.
TEST(RunProcess, ChildStartsWithDefaultDispositions) {
  const ToolRun result = run_or_stop(child({"via-ignoring-parent", "signals"}));
  EXPECT_EQ(result.exit_code, 0) << result.stderr_bytes;
  EXPECT_EQ(result.stdout_bytes, "blocked:\nignored:\n");
}

// Gone, or a zombie that nobody has reaped yet: whoever adopts an orphan may
// be slow to reap it.
bool is_dead(pid_t pid) {
  if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const auto end_of_name = line.rfind(')');
  return end_of_name != std::string::npos && line.compare(end_of_name + 1, 3, " Z ") == 0;
}

// A child that outlives its time limit is killed and the run says so.
TEST(RunProcessTimeLimit, KillsASleeper) {
  const Command command = child({"sleep", "20000"}).timeout(300ms);
  const auto start = std::chrono::steady_clock::now();
  const ToolRun result = run_or_stop(command);
  EXPECT_EQ(result.end, RunEnd::timed_out);
  EXPECT_FALSE(result.exit_code.has_value());
  EXPECT_LT(seconds_since(start), 10.0);
}

// Waits a while for `pid` to be gone.
bool goes_away(pid_t pid) {
  for (int i = 0; i < 300; ++i) {
    if (is_dead(pid)) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

// A grandchild in the child's group that keeps the pipes open is killed as
// soon as the child exits, with a time limit or without: the run ends at
// once, complete, and is no time-out.
TEST(RunProcessContainment, GrandchildInTheGroupEndsWithTheChild) {
  for (const bool limited : {false, true}) {
    Command command = child({"grandchild", "20000"});
    if (limited) command.timeout(15s);
    const auto start = std::chrono::steady_clock::now();
    const ToolRun result = run_or_stop(command);
    EXPECT_LT(seconds_since(start), 1.5) << "limited " << limited;
    EXPECT_NE(result.end, RunEnd::timed_out);
    EXPECT_EQ(result.stdout_end, StreamEnd::complete);
    EXPECT_EQ(result.stderr_end, StreamEnd::complete);
    EXPECT_EQ(result.exit_code, 0);
    const pid_t grandchild = static_cast<pid_t>(std::stol(std::string(result.stdout_bytes)));
    EXPECT_TRUE(goes_away(grandchild)) << "grandchild " << grandchild << " still alive";
  }
}

// A grandchild in a session of its own holds one stream: reading stops
// after the grace period, the run says which stream was held, and keeps
// what came before; also when the held stream brought megabytes first, so
// that it was being read on a thread of its own.
TEST(RunProcessContainment, StreamHeldByAnEscapedGrandchildIsCutAfterTheGrace) {
  const std::pair<std::string, std::size_t> rows[] = {
      {"out", 0}, {"err", 0}, {"out", 3 << 20}, {"err", 3 << 20}};
  for (const auto& [stream, bytes] : rows) {
    const std::string row = stream + ", " + std::to_string(bytes) + " bytes";
    const auto start = std::chrono::steady_clock::now();
    const ToolRun result =
        run_or_stop(child({"escaped-grandchild", "20000", stream, std::to_string(bytes)}));
    const double took = seconds_since(start);
    EXPECT_GE(took, 1.9) << row;
    EXPECT_LT(took, 5.0) << row;
    EXPECT_EQ(result.stdout_end, stream == "out" ? StreamEnd::held_open : StreamEnd::complete)
        << row;
    EXPECT_EQ(result.stderr_end, stream == "err" ? StreamEnd::held_open : StreamEnd::complete)
        << row;
    EXPECT_EQ(result.exit_code, 0) << row;
    EXPECT_EQ(result.end, RunEnd::exited) << row;
    const std::string_view held = stream == "out" ? result.stdout_bytes : result.stderr_bytes;
    EXPECT_TRUE(same_bytes(held, pattern(bytes, 8))) << row;
    // The child printed the grandchild's pid on the stream it kept.
    const std::string told(stream == "out" ? result.stderr_bytes : result.stdout_bytes);
    const pid_t grandchild = static_cast<pid_t>(std::stol(told));
    ::kill(grandchild, SIGKILL);
  }
}

// What a tool left running in a session of its own outlives the tool, but
// not the sweep: once the sweep ends, the process it adopted is killed and
// reaped. (The black-box fault tests show the same of a whole run; this is
// the fast check.)
TEST(OrphanSweep, EndsWhatAToolLeftOutsideItsGroup) {
  pid_t grandchild = 0;
  {
    const OrphanSweep sweep;
    const ToolRun result = run_or_stop(child({"escaped-grandchild", "20000", "err"}));
    grandchild = static_cast<pid_t>(std::stol(std::string(result.stdout_bytes)));
    ASSERT_GT(grandchild, 0);
    EXPECT_FALSE(is_dead(grandchild)) << "the grandchild ended with the tool";
  }
  EXPECT_TRUE(goes_away(grandchild)) << "the sweep left the grandchild running";
  ::kill(grandchild, SIGKILL);
}

// A stop ends the run at once, whether it comes before the child starts or
// while it runs, and is no time-out.
TEST(RunProcessContainment, StopEndsTheRunAtOnce) {
  for (const auto delay : {0ms, 300ms}) {
    std::stop_source source;
    if (delay == 0ms) source.request_stop();
    std::jthread stopper([&] {
      std::this_thread::sleep_for(delay);
      source.request_stop();
    });
    const auto start = std::chrono::steady_clock::now();
    const ToolRun result =
        run_or_stop(child({"sleep", "20000"}).timeout(15s).stop_on(source.get_token()));
    EXPECT_LT(seconds_since(start), 1.5) << delay.count();
    EXPECT_EQ(result.end, RunEnd::stopped);
    EXPECT_NE(result.end, RunEnd::timed_out);
    EXPECT_FALSE(result.exit_code.has_value());
  }
}

// A child that ends in time is not marked as timed out, and keeps its output.
TEST(RunProcessTimeLimit, FastChildIsUntouched) {
  const Command command = child({"flood", "200000", "100", "9"}).timeout(30s);
  const ToolRun result = run_or_stop(command);
  EXPECT_NE(result.end, RunEnd::timed_out);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_TRUE(same_bytes(result.stdout_bytes, pattern(200000, 9)));
}

// A child that closes its output but keeps running is still bounded by the limit.
TEST(RunProcessTimeLimit, BoundsTheWaitAfterOutputEnds) {
  const Command command = child({"close-and-sleep", "20000"}).timeout(300ms);
  const auto start = std::chrono::steady_clock::now();
  const ToolRun result = run_or_stop(command);
  EXPECT_EQ(result.end, RunEnd::timed_out);
  EXPECT_FALSE(result.exit_code.has_value());
  EXPECT_LT(seconds_since(start), 10.0);
}

}  // namespace
}  // namespace golden_live
