// The process runner on every platform: the same tests run natively and,
// cross-built, under wine (make windows-test); what only one platform has
// (signals, sessions; case-blind variable names) is tested on that one.
#include "process/process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include "system/process_alive.h"
#include "text/wide_text-win32.h"
#else
#include <pthread.h>
#include <signal.h>

#include <cerrno>

#include "process/orphan_sweep.h"

extern char** environ;
#endif

#include "check/failure.h"
#include "process/command.h"
#include "sandbox/remove_tree.h"
#include "system/environment.h"
#include "system/paths.h"
#include "unit_support/pattern.h"
#include "unit_support/scratch.h"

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

// This process's environment, "NAME=value" each, as a child prints it.
std::vector<std::string> our_environment() {
  std::vector<std::string> entries;
#ifdef _WIN32
  wchar_t* block = ::GetEnvironmentStringsW();
  for (const wchar_t* entry = block; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
    entries.push_back(wide_to_utf8_lossy(entry));
  }
  ::FreeEnvironmentStringsW(block);
#else
  for (char** entry = environ; *entry != nullptr; ++entry) entries.emplace_back(*entry);
#endif
  return entries;
}

std::string name_of(const std::string& entry) {
  // The hidden per-drive entries of Windows ("=C:=C:\dir") begin with '='.
  return entry.substr(0, entry.find('=', 1));
}

std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
    lines.emplace_back(text.substr(at, end - at));
  }
  return lines;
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

// Exit codes come back as they are, non-zero ones included; on Windows all
// 32 bits, so a code past 255 too, and a crash's status (0xC0000005) read
// as the negative number it is.
TEST(RunProcess, ReportsExitCodes) {
  std::vector<int> codes = {0, 1, 2, 7, 101, 255};
#ifdef _WIN32
  codes.insert(codes.end(), {256, -1073741819});
#endif
  for (const int code : codes) {
    const ToolRun result = run_or_stop(child({"exit", std::to_string(code)}));
    EXPECT_EQ(result.exit_code, code) << code;
    EXPECT_EQ(result.end, RunEnd::exited) << code;
  }
}

#ifndef _WIN32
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
#endif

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
// (SIGPIPE on POSIX): the run holds the first bytes only, instead of
// reading on. Windows has no SIGPIPE: each of the child's writers stops at
// its stream's cut, and the child exits 90 (helpers/child.cc), so there
// both streams are flooded, and both must be cut at the limit.
TEST(RunProcess, OutputLimitEndsAWriterThatGoesOn) {
  constexpr std::size_t kLimit = std::size_t{1} << 20;
#ifdef _WIN32
  constexpr std::size_t kErr = std::size_t{8} << 20;
#else
  constexpr std::size_t kErr = 0;  // SIGPIPE would end the child at whichever cut came first
#endif
  const ToolRun run =
      run_or_stop(child({"flood", std::to_string(std::size_t{64} << 20), std::to_string(kErr), "7"})
                      .max_output(kLimit));
  EXPECT_EQ(run.stdout_end, StreamEnd::cut_off);
  EXPECT_TRUE(same_bytes(run.stdout_bytes, pattern(kLimit, 7)));
#ifdef _WIN32
  EXPECT_EQ(run.stderr_end, StreamEnd::cut_off);
  EXPECT_TRUE(same_bytes(run.stderr_bytes, pattern(kLimit, 8)));
  EXPECT_EQ(run.exit_code, 90);
#else
  EXPECT_EQ(run.signal, SIGPIPE);
#endif
}

// Each argument reaches the child as one word, with nothing a shell would
// do, whatever quotes, backslashes (which Windows' command line escapes only
// before a quote), blanks or non-ASCII text it holds.
TEST(RunProcess, PassesArgumentsAsSeparateWords) {
  const std::vector<std::string> words = {"pick-spec",
                                          "--resolve",
                                          "../etc/passwd",
                                          "",
                                          "two words",
                                          "$HOME",
                                          "*",
                                          "a\"b'c",
                                          "quote\"inside",
                                          "line\nbreak",
                                          "\xC3\xA9",
                                          "tab\there",
                                          "trailing\\",
                                          "\\\\server\\share\\",
                                          "a\\\\\"b",
                                          "\\\"",
                                          "\"",
                                          "\\",
                                          "a b\\",
                                          "\xC3\xBC\xE2\x9C\x93 \xF0\x9F\x98\x80",
                                          "--flag=x y"};
  std::vector<std::string> arguments = {"args"};
  arguments.insert(arguments.end(), words.begin(), words.end());
  std::string expected;
  for (const std::string& word : words) expected += word + '\0';
  EXPECT_EQ(run_or_stop(child(arguments)).stdout_bytes, expected);
}

// Without a working directory the child runs in ours; with one, in that one,
// which is free to go once the child has ended (Windows keeps a process's
// working directory from being removed while it runs).
TEST(RunProcess, WorkingDirectory) {
  EXPECT_EQ(run_or_stop(child({"cwd"})).stdout_bytes,
            path_to_utf8(std::filesystem::current_path()));

  const TempDirectory scratch = temp_directory_or_fail();
  const std::filesystem::path repo = scratch.path() / "repo";
  std::filesystem::create_directory(repo);
#ifdef _WIN32
  const std::string expected = path_to_utf8(repo);  // Windows resolves no link in it
#else
  const std::string expected = std::filesystem::canonical(repo).string();
#endif
  EXPECT_EQ(run_or_stop(child({"cwd"}).current_dir(repo)).stdout_bytes, expected);
  EXPECT_EQ(remove_tree(repo), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(repo));
}

// Overrides replace or add variables; every other variable arrives
// unchanged. (Wine's loader adds variables of its own to every process, so
// on Windows only those this process has or sets are compared.)
TEST(RunProcess, EnvironmentIsInheritedWithOverrides) {
  const std::vector<std::pair<std::string, std::string>> overrides = {
      {"HOME", "/sandbox/home"},
      {"USERPROFILE", "/sandbox/home"},
      {"QEL_HOME", "/sandbox/home/.qel"},
      {"GOLDEN_LIVE_UNIT_EXTRA", "a=b c"},
      {"GOLDEN_LIVE_UNIT_TEXT", "\xC3\xA9t\xC3\xA9"}};
  Command command = child({"environ"});
  for (const auto& [name, value] : overrides) command.env(name, value);
  const auto overridden = [&](const std::string& name) {
    return std::any_of(overrides.begin(), overrides.end(),
                       [&](const auto& o) { return same_variable_name(o.first, name); });
  };
  std::vector<std::string> expected;
  for (const std::string& entry : our_environment()) {
    if (!overridden(name_of(entry))) expected.push_back(entry);
  }
  for (const auto& [name, value] : overrides) expected.push_back(name + "=" + value);

  std::vector<std::string> seen = lines_of(run_or_stop(command).stdout_bytes);
#ifdef _WIN32
  std::erase_if(seen, [&](const std::string& entry) {
    return std::none_of(expected.begin(), expected.end(), [&](const std::string& ours) {
      return same_variable_name(name_of(ours), name_of(entry));
    });
  });
#endif
  std::sort(expected.begin(), expected.end());
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, expected);
}

#ifdef _WIN32
bool name_less(const std::string& a, const std::string& b) {
  const std::wstring x = path_from_utf8(name_of(a)).native(),
                     y = path_from_utf8(name_of(b)).native();
  return ::CompareStringOrdinal(x.data(), static_cast<int>(x.size()), y.data(),
                                static_cast<int>(y.size()), TRUE) == CSTR_LESS_THAN;
}

bool under_wine() {
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// Wine's loader sets these anew in every process it starts, after the block
// it was given (WINEDATADIR, WINELOADER, ..., SystemDrive, SystemRoot):
// where they stand says nothing of the order of that block.
bool set_by_wine_loader(const std::string& name) {
  return name.starts_with("WINE") || same_variable_name(name, "SystemDrive") ||
         same_variable_name(name, "SystemRoot");
}

// Windows matches variable names whatever their case: an override replaces
// the inherited variable however either is spelt, and a later override of
// the same name wins, with its own spelling. The child's block is in the
// order Windows keeps it (by name, ordinally, ignoring case), judged on the
// entries this process gave it: under wine, without those its loader sets.
TEST(RunProcess, EnvironmentNamesAreMatchedAsWindowsDoes) {
  const ToolRun run = run_or_stop(child({"environ"})
                                      .env("path", "first")
                                      .env("GOLDEN_LIVE_NEW", "\xC3\xA9t\xC3\xA9")
                                      .env("Path", "C:\\second"));
  const std::vector<std::string> seen = lines_of(run.stdout_bytes);
  const auto named = [&](const char* name) {
    std::vector<std::string> entries;
    std::copy_if(
        seen.begin(), seen.end(), std::back_inserter(entries),
        [&](const std::string& entry) { return same_variable_name(name_of(entry), name); });
    return entries;
  };
  EXPECT_EQ(named("PATH"), std::vector<std::string>{"Path=C:\\second"});
  EXPECT_EQ(named("GOLDEN_LIVE_NEW"),
            std::vector<std::string>{"GOLDEN_LIVE_NEW=\xC3\xA9t\xC3\xA9"});
  const EnvironmentValue system_root = read_environment_variable("SystemRoot");
  ASSERT_EQ(system_root.state, EnvironmentValue::State::set);
  EXPECT_EQ(named("SystemRoot"), std::vector<std::string>{"SystemRoot=" + system_root.value});

  const std::vector<std::string> ours = our_environment();
  std::vector<std::string> given;
  const bool wine = under_wine();
  std::copy_if(seen.begin(), seen.end(), std::back_inserter(given), [&](const std::string& entry) {
    if (wine && set_by_wine_loader(name_of(entry))) return false;
    return same_variable_name(name_of(entry), "GOLDEN_LIVE_NEW") ||
           std::any_of(ours.begin(), ours.end(), [&](const std::string& our) {
             return same_variable_name(name_of(our), name_of(entry));
           });
  });
  EXPECT_GT(given.size(), 10u) << "too few entries to judge the order by";
  EXPECT_TRUE(std::is_sorted(given.begin(), given.end(), name_less)) << run.stdout_bytes;
}
#endif

// A program that is missing or empty (on POSIX also one not executable, not
// a program, or a directory) is a start error: the system call, the
// system's description, then the program.
TEST(RunProcess, StartErrorsNameTheSystemCall) {
#ifdef _WIN32
  const std::string call = "CreateProcessW: ";
  const std::string programs[] = {std::string(unit::child_program()) + ".missing", ""};
#else
  const std::string call = "posix_spawn: ";
  const TempDirectory scratch = temp_directory_or_fail();
  const std::filesystem::path not_executable = scratch.path() / "plain.txt";
  const std::filesystem::path not_a_program = scratch.path() / "script";
  { std::ofstream(not_executable) << "text"; }
  { std::ofstream(not_a_program) << "no interpreter line\n"; }
  std::filesystem::permissions(not_a_program, std::filesystem::perms::owner_all);

  const std::string programs[] = {"/nonexistent/golden_live/vesk", "", not_executable.string(),
                                  not_a_program.string(), scratch.path().string()};
  EXPECT_NE(
      Command("/nonexistent/golden_live/vesk").run().error().find("No such file or directory"),
      std::string::npos);
#endif
  for (const std::string& program : programs) {
    const common::Expected<ToolRun> run = Command(program).run();
    ASSERT_FALSE(run) << "started " << program;
    const std::string tail = " (program: " + program + ")";
    EXPECT_EQ(run.error().rfind(call, 0), 0u) << run.error();
    EXPECT_TRUE(run.error().ends_with(tail)) << run.error();
    EXPECT_GT(run.error().size(), call.size() + tail.size() + 2) << "no description";
  }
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

// The same from the other side: while short runs go on, on several
// threads, long children are started one after another, so that nearly
// every short run has a long one starting beside it, in the moment its own
// pipe ends are being handed to its child. A long child that got hold of
// them would keep that short run waiting for seconds.
TEST(RunProcess, ShortRunsNeverWaitForLongStartsBesideThem) {
  using std::chrono::milliseconds;
  constexpr int kLongRuns = 8, kShortThreads = 4, kShortRuns = 8;
  static constexpr milliseconds kLongSleep{8000}, kStagger{150}, kStall{4000};
  std::vector<std::string> problems(kShortThreads);
  {
    std::vector<std::jthread> long_runs;
    for (int l = 0; l < kLongRuns; ++l) {
      long_runs.emplace_back([l] {
        std::this_thread::sleep_for(l * kStagger);
        run_or_stop(child({"sleep", std::to_string(kLongSleep.count())}));
      });
    }
    std::vector<std::jthread> short_runs;
    for (int t = 0; t < kShortThreads; ++t) {
      short_runs.emplace_back([&problems, t] {
        for (int i = 0; i < kShortRuns; ++i) {
          const auto start = std::chrono::steady_clock::now();
          const ToolRun result = run_or_stop(child({"args", "x"}));
          const auto took =
              std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - start);
          if (result.stdout_bytes != std::string("x\0", 2) || took >= kStall) {
            problems[t] +=
                "run " + std::to_string(i) + " took " + std::to_string(took.count()) + " ms; ";
          }
        }
      });
    }
  }
  for (int t = 0; t < kShortThreads; ++t) EXPECT_EQ(problems[t], "") << "thread " << t;
}

#ifndef _WIN32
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
bool is_dead(long pid) {
  if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return true;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const auto end_of_name = line.rfind(')');
  return end_of_name != std::string::npos && line.compare(end_of_name + 1, 3, " Z ") == 0;
}
#else
bool is_dead(long pid) { return !process_alive(static_cast<int>(pid)); }
#endif

// A child that outlives its time limit is killed and the run says so.
TEST(RunProcessTimeLimit, KillsASleeper) {
  const Command command = child({"sleep", "20000"}).timeout(300ms);
  const auto start = std::chrono::steady_clock::now();
  const ToolRun result = run_or_stop(command);
  EXPECT_EQ(result.end, RunEnd::timed_out);
  EXPECT_FALSE(result.exit_code.has_value());
  EXPECT_EQ(result.stdout_end, StreamEnd::complete);
  EXPECT_EQ(result.stderr_end, StreamEnd::complete);
  EXPECT_LT(seconds_since(start), 10.0);
}

// Waits a while for `pid` to be gone.
bool goes_away(long pid) {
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
    const long grandchild = std::stol(std::string(result.stdout_bytes));
    EXPECT_TRUE(goes_away(grandchild)) << "grandchild " << grandchild << " still alive";
  }
}

#ifndef _WIN32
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
#endif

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
  EXPECT_EQ(result.stdout_end, StreamEnd::complete);
  EXPECT_EQ(result.stderr_end, StreamEnd::complete);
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
