// The status line, seen from outside: on a real terminal (tmux) while a
// slow run goes on and after it ends, and in a report that is a pipe, which
// holds no escape unless --progress always asks for the line.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "suite_run.h"
#include "test_support/status_line_text.h"
#include "test_support/text_lines.h"
#include "tmux_terminal.h"

namespace golden_live_faults {
namespace {

using namespace std::chrono_literals;
using test_support::kEraseLine;
using test_support::lines_of;

// The status line as a terminal shows it; the fifth group names the cases
// past --slow-after.
const std::regex kStatusLine(
    R"(\[ ([0-9]+)/([0-9]+) \]  ([0-9]+) running  ([0-9]+) failed  [0-9]+:[0-9]{2}(  slow: (.*))?)");

// A running case's time on the line, with the comma before the next one.
const std::regex kWholeTime("[0-9]+:[0-9]{2},?");

// The cases that `slow` (the status line's part after "slow: ") names, but
// for one that the line's end cuts off.
std::vector<std::string> slow_case_names(const std::string& slow) {
  std::vector<std::string> names;
  std::istringstream words(slow);
  for (std::string name, time; std::getline(words, name, ' ') && std::getline(words, time, ' ');) {
    if (!std::regex_match(time, kWholeTime)) break;
    names.push_back(name);
  }
  return names;
}

// The lines of `screen` that are the status line.
std::vector<std::string> status_lines(const std::string& screen) {
  std::vector<std::string> found;
  for (const std::string& line : lines_of(screen)) {
    if (std::regex_search(line, kStatusLine)) found.push_back(line);
  }
  return found;
}

// The last line of `screen` that is not blank.
std::string last_line(const std::string& screen) {
  const std::vector<std::string> lines = lines_of(screen);
  const auto last = std::find_if(lines.rbegin(), lines.rend(), [](const std::string& line) {
    return line.find_first_not_of(' ') != std::string::npos;
  });
  return last == lines.rend() ? std::string() : *last;
}

// Every case is reported once as passed, and the summary says so.
void expect_every_case_passed(const std::string& report) {
  const std::vector<std::string> lines = lines_of(report);
  for (const std::string& name : all_case_names()) {
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "test " + name + " ... ok"), 1)
        << name << " in:\n"
        << report;
  }
  EXPECT_NE(report.find("\nresult: " + std::to_string(case_count()) + " passed, 0 failed\n"),
            std::string::npos)
      << report;
}

// A slow run of every case: each run of the tool takes `delay_ms`.
SuiteRunSetup slow_run(std::vector<std::string> arguments, const char* delay_ms) {
  return {.arguments = std::move(arguments),
          .environment = {{"FAKE_VESK_DELAY_MS", delay_ms}, {"TERM", "xterm-256color"}}};
}

struct PipeRow {
  const char* name;
  std::vector<std::string> arguments;
};

// A report into a pipe, a slow one with cases past --slow-after, holds no
// escape and no carriage return, whatever TERM says, unless --progress
// always is given; its error stream neither.
TEST(ProgressIntoAPipe, HoldsNoEscape) {
  const PipeRow rows[] = {
      {"default", {}},
      {"auto", {"--progress", "auto", "--color", "auto"}},
      {"never", {"--progress", "never"}},
  };
  for (const PipeRow& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::string> arguments = row.arguments;
    arguments.insert(arguments.end(), {"--test-threads", "8", "--slow-after", "0.1"});
    const ScenarioFolders folders;
    const SuiteRun run = run_suite(slow_run(arguments, "300"), folders);
    ASSERT_FALSE(run.timed_out());
    EXPECT_EQ(run.exit_code, 0) << run.stderr_bytes;
    for (const std::string_view stream : {run.stdout_bytes, run.stderr_bytes}) {
      EXPECT_EQ(stream.find('\x1b'), std::string_view::npos) << stream;
      EXPECT_EQ(stream.find('\r'), std::string_view::npos) << stream;
    }
    expect_every_case_passed(std::string(run.stdout_bytes));
  }
}

// --progress always draws the line into a pipe too: redrawn at most ten
// times a second, counting up to every case and naming those past
// --slow-after, each draw erased before anything else is written, none after
// the summary begins; without the draws the report is the plain one.
TEST(ProgressIntoAPipe, AlwaysDrawsTheLineAndErasesItBeforeTheSummary) {
  const ScenarioFolders folders;
  const SuiteRun run = run_suite(
      slow_run({"--progress", "always", "--test-threads", "3", "--slow-after", "0.2"}, "400"),
      folders);
  ASSERT_FALSE(run.timed_out());
  EXPECT_EQ(run.exit_code, 0) << run.stderr_bytes;
  const std::string out(run.stdout_bytes);

  const std::size_t draws = test_support::status_line_draws(out);
  EXPECT_GE(draws, 5u) << out;
  EXPECT_LE(draws, static_cast<std::size_t>(run.elapsed / 100ms) + 2) << out;
  std::size_t last_ended = 0;
  bool named_a_slow_case = false;
  const std::set<std::string> names(all_case_names().begin(), all_case_names().end());
  for (std::sregex_iterator at(out.begin(), out.end(), kStatusLine), end; at != end; ++at) {
    const std::size_t ended = std::stoul((*at)[1]);
    EXPECT_GE(ended, last_ended) << at->str();
    last_ended = ended;
    EXPECT_EQ(std::stoul((*at)[2]), case_count()) << at->str();
    EXPECT_LE(std::stoul((*at)[3]), 3u) << at->str();
    for (const std::string& name : slow_case_names((*at)[6].str())) {
      EXPECT_TRUE(names.count(name)) << name << " in " << at->str();
      named_a_slow_case = true;
    }
  }
  EXPECT_TRUE(named_a_slow_case) << out;
  for (std::size_t at = out.find('\r'); at != std::string::npos; at = out.find('\r', at + 1)) {
    EXPECT_EQ(out.compare(at + 1, kEraseLine.size(), kEraseLine), 0) << "byte " << at << ":\n"
                                                                     << out;
  }
  EXPECT_LT(out.rfind('\r'), out.find("\nresult: ")) << out;

  const std::string plain = test_support::without_status_line(out);
  EXPECT_EQ(plain.find('\x1b'), std::string::npos) << plain;
  expect_every_case_passed(plain);
  EXPECT_EQ(parse_report(plain).passed, case_count());
}

// How a run on the terminal went: what its screens showed while it ran.
struct WatchedRun {
  std::optional<int> exit_status;
  std::vector<std::string> screens;  ///< each sample, with the history above it
  std::string last;                  ///< the whole history once it ended
};

// Starts golden_live on `terminal` and samples its screen until it ends,
// handing each sample to `on_screen` while it runs.
WatchedRun watch(const TmuxTerminal& terminal, std::vector<std::string> launcher,
                 std::vector<std::string> arguments, const char* delay_ms,
                 const ScenarioFolders& folders,
                 const std::function<void(const std::string&)>& on_screen = {}) {
  SuiteRunSetup setup = slow_run(std::move(arguments), delay_ms);
  setup.launcher = std::move(launcher);
  const SuiteRun started = run_suite(setup, folders);
  EXPECT_EQ(started.exit_code, 0) << started.stderr_bytes;
  WatchedRun run;
  for (const auto give_up = std::chrono::steady_clock::now() + 60s;
       std::chrono::steady_clock::now() < give_up; std::this_thread::sleep_for(30ms)) {
    const std::string screen = terminal.screen(true);
    run.exit_status = terminal.exit_status();
    if (run.exit_status) break;
    if (on_screen) on_screen(screen);
    run.screens.push_back(screen);
  }
  run.last = terminal.screen(true);
  return run;
}

// The samples taken once a case had ended and before the summary: the run
// was under way on them.
std::vector<std::string> under_way(const WatchedRun& run) {
  std::vector<std::string> screens;
  for (const std::string& screen : run.screens) {
    if (screen.find(" ... ok\n") != std::string::npos &&
        screen.find("\nresult: ") == std::string::npos) {
      screens.push_back(screen);
    }
  }
  return screens;
}

// On a terminal, while a slow run goes on, the status line is the last line
// of the screen, below the case lines, and the only one in all that scrolled
// by; the cases it names as running long are cases of the suite whose ends
// have not been reported yet. Once the run ends, no trace of it is left
// anywhere on the terminal, above or below the summary.
TEST(ProgressOnATerminal, StaysAtTheBottomAndIsGoneAfterTheRun) {
  if (const std::string why = TmuxTerminal::unavailable(); !why.empty()) GTEST_SKIP() << why;
  const ScenarioFolders folders;
  const TmuxTerminal terminal(folders.root(), 120, 40);
  const WatchedRun run = watch(terminal, terminal.launcher(),
                               {"--test-threads", "5", "--slow-after", "0.3"}, "800", folders);
  ASSERT_TRUE(run.exit_status) << "the run did not end:\n" << run.last;
  EXPECT_EQ(*run.exit_status, 0) << run.last;

  const std::set<std::string> names(all_case_names().begin(), all_case_names().end());
  std::size_t with_line = 0, naming_slow_cases = 0;
  for (const std::string& screen : under_way(run)) {
    const std::vector<std::string> found = status_lines(screen);
    if (found.empty()) continue;  // caught between an erasure and its redraw
    ++with_line;
    EXPECT_EQ(found.size(), 1u) << screen;
    EXPECT_EQ(last_line(screen), found.front()) << screen;
    std::smatch match;
    ASSERT_TRUE(std::regex_search(found.front(), match, kStatusLine));
    if (!match[6].matched) continue;
    ++naming_slow_cases;
    for (const std::string& name : slow_case_names(match[6].str())) {
      EXPECT_TRUE(names.count(name)) << name << " in " << found.front();
      EXPECT_EQ(screen.find("test " + name + " ... "), std::string::npos)
          << name << " is named as running, but has ended:\n"
          << screen;
    }
  }
  EXPECT_GT(with_line, 0u) << "no screen showed the status line; the last:\n" << run.last;
  EXPECT_GT(naming_slow_cases, 0u) << "no screen named a case past --slow-after";

  EXPECT_EQ(status_lines(run.last), std::vector<std::string>()) << run.last;
  EXPECT_EQ(run.last.find("running  "), std::string::npos) << run.last;
  expect_every_case_passed(run.last);
}

// An interrupt while the line names slow cases: the notice on stderr covers
// the line whole, with nothing of it left after the notice's end, and the
// report that follows has no line either.
TEST(ProgressOnATerminal, TheInterruptNoticeCoversTheLine) {
  if (const std::string why = TmuxTerminal::unavailable(); !why.empty()) GTEST_SKIP() << why;
  const ScenarioFolders folders;
  const TmuxTerminal terminal(folders.root(), 120, 40);
  bool interrupted = false;
  const WatchedRun run =
      watch(terminal, terminal.launcher(), {"--test-threads", "3", "--slow-after", "0.2"}, "5000",
            folders, [&](const std::string& screen) {
              if (interrupted || last_line(screen).find("  slow: ") == std::string::npos) {
                return;
              }
              terminal.interrupt();
              interrupted = true;
            });
  ASSERT_TRUE(interrupted) << "no screen named a slow case:\n" << run.last;
  ASSERT_TRUE(run.exit_status) << "the run did not end:\n" << run.last;
  EXPECT_EQ(*run.exit_status, 130) << run.last;
  const std::regex notice(
      "golden_live: SIGINT: stopping the run; removing 3 sandboxes \\(interrupt again to exit at "
      "once\\)");
  const std::vector<std::string> lines = lines_of(run.last);
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [&](const std::string& line) { return std::regex_match(line, notice); }),
            1)
      << run.last;
  EXPECT_EQ(status_lines(run.last), std::vector<std::string>()) << run.last;
  EXPECT_NE(run.last.find("\nresult: 0 passed, 0 failed; interrupted by SIGINT: 3 stopped, "),
            std::string::npos)
      << run.last;
}

struct QuietTerminalRow {
  const char* name;
  std::vector<std::string> before_the_suite;  ///< words the pane runs first
  std::vector<std::string> arguments;
};

// On a terminal that says it is dumb, or under --progress never, no status
// line shows at any moment of the run, nor after it.
TEST(ProgressOnATerminal, NoneWhenDumbOrNever) {
  if (const std::string why = TmuxTerminal::unavailable(); !why.empty()) GTEST_SKIP() << why;
  const QuietTerminalRow rows[] = {
      {"TERM=dumb", {"env", "TERM=dumb"}, {}},
      {"never", {}, {"--progress", "never"}},
  };
  for (const QuietTerminalRow& row : rows) {
    SCOPED_TRACE(row.name);
    const ScenarioFolders folders;
    const TmuxTerminal terminal(folders.root(), 120, 40);
    std::vector<std::string> launcher = terminal.launcher();
    launcher.insert(launcher.end(), row.before_the_suite.begin(), row.before_the_suite.end());
    std::vector<std::string> arguments = row.arguments;
    arguments.insert(arguments.end(), {"--test-threads", "5", "--slow-after", "0.1"});
    const WatchedRun run = watch(terminal, launcher, arguments, "500", folders);
    ASSERT_TRUE(run.exit_status) << "the run did not end:\n" << run.last;
    EXPECT_EQ(*run.exit_status, 0) << run.last;
    EXPECT_FALSE(under_way(run).empty()) << "no screen was read while the run went on";
    for (const std::string& screen : run.screens) {
      EXPECT_EQ(status_lines(screen), std::vector<std::string>()) << screen;
    }
    EXPECT_EQ(status_lines(run.last), std::vector<std::string>()) << run.last;
    expect_every_case_passed(run.last);
  }
}

}  // namespace
}  // namespace golden_live_faults
