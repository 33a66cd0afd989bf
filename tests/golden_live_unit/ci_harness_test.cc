// The harness's CI features without processes: families, shards, shuffled
// orders, the CI variables and colour, through harness_main with an
// environment and a terminal of the test's choosing.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "harness/ci_environment.h"
#include "harness/main_entry.h"
#include "harness/registry.h"
#include "harness/shard.h"
#include "harness/shuffle.h"
#include "test_support/status_line_text.h"

namespace golden_live::harness {
namespace {

std::vector<TestCase> named_cases(std::vector<std::string> names) {
  std::vector<TestCase> cases;
  for (std::string& name : names) cases.push_back({std::move(name), "unit.cc", 1, [] {}, "unit"});
  return cases;
}

std::vector<const TestCase*> pointers(const std::vector<TestCase>& cases) {
  std::vector<const TestCase*> out;
  for (const TestCase& test : cases) out.push_back(&test);
  return out;
}

std::vector<std::string> names(const std::vector<const TestCase*>& cases) {
  std::vector<std::string> out;
  for (const TestCase* test : cases) out.push_back(test->name);
  return out;
}

struct HarnessRun {
  int status;
  std::string out;
  std::string err;
};

HarnessRun run_with(const std::vector<std::string>& args, const std::vector<TestCase>& cases,
                    std::map<std::string, std::string> environment, bool terminal = false) {
  Surroundings surroundings;
  surroundings.variable = [environment](const char* name) -> std::optional<std::string> {
    const auto found = environment.find(name);
    if (found == environment.end()) return std::nullopt;
    return found->second;
  };
  surroundings.out_reads_escapes = terminal;
  std::ostringstream out, err;
  const int status = harness_main(args, cases, out, err, RunPreamble{}, surroundings);
  return {status, out.str(), err.str()};
}

// A case registered in a family must begin with it and an underscore, and
// name something after them; pick_spec holds an underscore of its own.
TEST(CaseFamily, NameBeginsWithTheRegisteredFamily) {
  const struct {
    const char* name;
    const char* family;
    bool fits;
  } rows[] = {
      {"golden_list_empty", "golden", true},
      {"fork_no_context_exits_1", "fork", true},
      {"pick_spec_zero_agents_emits_prompt_new", "pick_spec", true},
      {"goldenish_case", "golden", false},
      {"golden", "golden", false},
      {"golden_", "golden", false},
      {"fork_no_context_exits_1", "golden", false},
      {"pick_other", "pick_spec", false},
      {"plain", "", false},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(name_in_family(row.name, row.family), row.fits) << row.name << " in " << row.family;
  }
}

// K/N in decimal, 1 <= K <= N; anything else is refused.
TEST(ShardOption, ParsesOnlyWellFormedSlices) {
  EXPECT_EQ(parse_shard("1/1")->index, 0u);
  EXPECT_EQ(parse_shard("3/16")->index, 2u);
  EXPECT_EQ(parse_shard("3/16")->count, 16u);
  EXPECT_EQ(parse_shard("16/16")->index, 15u);
  for (const char* bad : {"", "/", "1/", "/3", "0/3", "4/3", "1/0", "-1/3", "+1/3", " 1/3", "1/3 ",
                          "1//3", "1/3/3", "a/3", "1/99999999999"}) {
    EXPECT_FALSE(parse_shard(bad).has_value()) << bad;
  }
}

// Whatever order the selection comes in, the N slices are disjoint, cover
// it, differ in size by at most one, and follow the sorted names.
TEST(ShardSlices, DisjointCoveringAndSetByTheSortedNames) {
  const std::vector<TestCase> cases =
      named_cases({"golden_b", "fork_a", "pick_spec_c", "golden_a", "golden_c", "fork_b", "x"});
  std::vector<const TestCase*> reversed = pointers(cases);
  std::reverse(reversed.begin(), reversed.end());
  for (const unsigned n : {1u, 2u, 3u, 7u, 8u, 16u}) {
    std::multiset<std::string> seen;
    std::size_t smallest = cases.size(), largest = 0;
    for (unsigned k = 0; k < n; ++k) {
      const std::vector<std::string> slice = names(cases_of_shard(pointers(cases), {k, n}));
      const std::vector<std::string> slice_of_reversed = names(cases_of_shard(reversed, {k, n}));
      const std::set<std::string> members(slice.begin(), slice.end());
      EXPECT_EQ(members, std::set<std::string>(slice_of_reversed.begin(), slice_of_reversed.end()))
          << k << "/" << n;
      seen.insert(slice.begin(), slice.end());
      smallest = std::min(smallest, slice.size());
      largest = std::max(largest, slice.size());
    }
    EXPECT_EQ(seen.size(), cases.size()) << n;
    EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()).size(), cases.size()) << n;
    EXPECT_LE(largest - smallest, 1u) << n;
  }
  // Dealt in turn over the sorted names: fork_a, fork_b, golden_a, ...
  EXPECT_EQ(names(cases_of_shard(pointers(cases), {0, 3})),
            (std::vector<std::string>{"golden_b", "fork_a", "x"}));
}

// The same seed gives the same order whatever order the cases came in; the
// order for a fixed seed is pinned, so a seed printed by one build or
// platform replays on another.
TEST(ShuffleOrder, SeedAloneFixesTheOrder) {
  const std::vector<TestCase> cases = named_cases({"a", "b", "c", "d", "e", "f", "g", "h"});
  std::vector<const TestCase*> forward = pointers(cases);
  std::vector<const TestCase*> backward(forward.rbegin(), forward.rend());
  shuffle_cases(forward, 42);
  shuffle_cases(backward, 42);
  EXPECT_EQ(names(forward), names(backward));
  EXPECT_EQ(names(forward), (std::vector<std::string>{"h", "a", "f", "b", "c", "e", "d", "g"}));

  std::set<std::vector<std::string>> orders;
  for (std::uint64_t seed = 0; seed < 10; ++seed) {
    std::vector<const TestCase*> order = pointers(cases);
    shuffle_cases(order, seed);
    orders.insert(names(order));
  }
  EXPECT_GE(orders.size(), 9u) << "ten seeds gave few orders";
}

struct EnvironmentRow {
  const char* scenario;
  std::vector<std::string> args;
  std::map<std::string, std::string> environment;
  std::string listed;  ///< what --list prints; empty with an error
  std::string error;   ///< a text the error holds; empty: none expected
};

// The sharding variables, by pair and precedence; empty values count as
// unset; malformed ones are usage errors that name the variable.
// A test engine's limit for the whole run (TEST_TIMEOUT) leaves the tool
// less than it, so that a hung tool fails its own case first; --timeout on
// the command line wins; a value that is no number of seconds is an error.
TEST(CiEnvironment, EngineTimeLimitShortensTheDefaultTimeout) {
  using std::chrono::milliseconds;
  struct Row {
    std::vector<std::string> arguments;
    std::string engine_limit;
    std::optional<milliseconds> limit;  ///< none: a usage error naming TEST_TIMEOUT
  };
  const Row rows[] = {
      {{}, "", milliseconds(600000)}, {{}, "300", milliseconds(225000)},
      {{}, "5", milliseconds(3000)},  {{}, "2", milliseconds(1000)},
      {{}, "1", milliseconds(500)},   {{"--timeout", "7"}, "5", milliseconds(7000)},
      {{}, "0", std::nullopt},        {{}, "5s", std::nullopt},
      {{}, "-5", std::nullopt},
  };
  for (const Row& row : rows) {
    ParsedOptions parsed = parse_options(row.arguments);
    Options& options = std::get<Options>(parsed);
    const auto error = apply_ci_environment(options, [&](const char* name) {
      return std::string(name) == "TEST_TIMEOUT" ? std::optional<std::string>(row.engine_limit)
                                                 : std::nullopt;
    });
    if (!row.limit) {
      ASSERT_TRUE(error) << row.engine_limit;
      EXPECT_EQ(error->message.rfind("TEST_TIMEOUT: ", 0), 0u) << error->message;
      continue;
    }
    EXPECT_FALSE(error) << row.engine_limit << ": " << error->message;
    EXPECT_EQ(options.settings.time_limit, row.limit) << row.engine_limit;
  }
}

TEST(CiEnvironment, ShardVariables) {
  const std::vector<TestCase> cases = named_cases({"a_1", "a_2", "a_3", "a_4"});
  const EnvironmentRow rows[] = {
      {"none", {"--list"}, {}, "a_1: test\na_2: test\na_3: test\na_4: test\n", ""},
      {"TEST pair",
       {"--list"},
       {{"TEST_TOTAL_SHARDS", "3"}, {"TEST_SHARD_INDEX", "0"}},
       "a_1: test\na_4: test\n",
       ""},
      {"GTEST pair",
       {"--list"},
       {{"GTEST_TOTAL_SHARDS", "3"}, {"GTEST_SHARD_INDEX", "2"}},
       "a_3: test\n",
       ""},
      {"TEST pair over GTEST pair",
       {"--list"},
       {{"TEST_TOTAL_SHARDS", "2"},
        {"TEST_SHARD_INDEX", "1"},
        {"GTEST_TOTAL_SHARDS", "3"},
        {"GTEST_SHARD_INDEX", "0"}},
       "a_2: test\na_4: test\n",
       ""},
      {"option over variables",
       {"--list", "--shard", "1/4"},
       {{"TEST_TOTAL_SHARDS", "x"}, {"TEST_SHARD_INDEX", "0"}},
       "a_1: test\n",
       ""},
      {"empty values are unset",
       {"--list"},
       {{"TEST_TOTAL_SHARDS", ""}, {"TEST_SHARD_INDEX", ""}, {"TEST_SHARD_STATUS_FILE", ""}},
       "a_1: test\na_2: test\na_3: test\na_4: test\n",
       ""},
      {"shards of a filtered selection",
       {"--list", "--shard", "2/2", "a_"},
       {},
       "a_2: test\na_4: test\n",
       ""},
      {"index out of range",
       {"--list"},
       {{"TEST_TOTAL_SHARDS", "2"}, {"TEST_SHARD_INDEX", "2"}},
       "",
       "TEST_SHARD_INDEX"},
      {"negative index",
       {"--list"},
       {{"GTEST_TOTAL_SHARDS", "2"}, {"GTEST_SHARD_INDEX", "-1"}},
       "",
       "GTEST_SHARD_INDEX"},
      {"index alone", {"--list"}, {{"TEST_SHARD_INDEX", "0"}}, "", "TEST_TOTAL_SHARDS"},
      {"zero shards",
       {"--list"},
       {{"TEST_TOTAL_SHARDS", "0"}, {"TEST_SHARD_INDEX", "0"}},
       "",
       "TEST_TOTAL_SHARDS"},
  };
  for (const EnvironmentRow& row : rows) {
    const HarnessRun run = run_with(row.args, cases, row.environment);
    EXPECT_EQ(run.out, row.listed) << row.scenario;
    if (row.error.empty()) {
      EXPECT_EQ(run.status, 0) << row.scenario << ": " << run.err;
    } else {
      EXPECT_EQ(run.status, 2) << row.scenario;
      EXPECT_NE(run.err.find(row.error), std::string::npos) << row.scenario << ": " << run.err;
    }
  }
}

// Where the report goes and what it is asked for; whether what only a
// terminal shows (colour, the status line) is shown.
struct TerminalRow {
  const char* scenario;
  std::vector<std::string> args;
  std::map<std::string, std::string> environment;
  bool terminal;
  bool shown;
};

// Colour on a terminal by default; never into a file or pipe unless asked;
// NO_COLOR (when not empty) and TERM=dumb turn the default off; --color
// always and never win over everything.
TEST(ConsoleColour, WhereAPersonReads) {
  const TerminalRow rows[] = {
      {"terminal", {}, {}, true, true},
      {"pipe", {}, {}, false, false},
      {"terminal, NO_COLOR", {}, {{"NO_COLOR", "1"}}, true, false},
      {"terminal, empty NO_COLOR", {}, {{"NO_COLOR", ""}}, true, true},
      {"terminal, TERM=dumb", {}, {{"TERM", "dumb"}}, true, false},
      {"terminal, never", {"--color", "never"}, {}, true, false},
      {"pipe, always", {"--color", "always"}, {}, false, true},
      {"pipe, always, NO_COLOR", {"--color", "always"}, {{"NO_COLOR", "1"}}, false, true},
      {"terminal, auto", {"--color", "auto"}, {}, true, true},
  };
  const std::vector<TestCase> cases = {{"a_passes", "unit.cc", 1, [] {}},
                                       {"b_fails", "unit.cc", 2, [] { throw 1; }}};
  for (const TerminalRow& row : rows) {
    // Colour alone: the status line has escapes of its own.
    std::vector<std::string> args = row.args;
    args.insert(args.end(), {"--progress", "never"});
    const HarnessRun run = run_with(args, cases, row.environment, row.terminal);
    EXPECT_EQ(run.status, 1) << row.scenario;
    EXPECT_EQ(run.out.find("\x1b[32mok\x1b[0m") != std::string::npos, row.shown)
        << row.scenario << "\n"
        << run.out;
    EXPECT_EQ(run.out.find("\x1b[31mFAILED\x1b[0m") != std::string::npos, row.shown)
        << row.scenario;
    EXPECT_EQ(run.out.find('\x1b') != std::string::npos, row.shown) << row.scenario;
  }
}

// The status line on a terminal by default, never into a file or pipe
// unless asked; TERM=dumb turns the default off, NO_COLOR does not (it is
// about colour, which every row turns off); --progress always and never win
// over everything.
TEST(ConsoleStatusLine, WhereAPersonWatches) {
  const TerminalRow rows[] = {
      {"terminal", {}, {}, true, true},
      {"pipe", {}, {}, false, false},
      {"terminal, TERM=dumb", {}, {{"TERM", "dumb"}}, true, false},
      {"terminal, NO_COLOR", {}, {{"NO_COLOR", "1"}}, true, true},
      {"terminal, never", {"--progress", "never"}, {}, true, false},
      {"pipe, always", {"--progress", "always"}, {}, false, true},
      {"terminal, TERM=dumb, always", {"--progress", "always"}, {{"TERM", "dumb"}}, true, true},
      {"terminal, auto", {"--progress", "auto"}, {}, true, true},
  };
  // Long enough for the line to be drawn while it runs.
  const std::vector<TestCase> cases = {
      {"a_waits", "unit.cc", 1,
       [] { std::this_thread::sleep_for(std::chrono::milliseconds(300)); }}};
  for (const TerminalRow& row : rows) {
    std::vector<std::string> args = row.args;
    args.insert(args.end(), {"--color", "never"});
    const HarnessRun run = run_with(args, cases, row.environment, row.terminal);
    EXPECT_EQ(run.status, 0) << row.scenario;
    EXPECT_EQ(run.out.find("[ 0/1 ]  1 running  0 failed  0:00\r") != std::string::npos, row.shown)
        << row.scenario << "\n"
        << run.out;
    EXPECT_EQ(run.out.find('\x1b') != std::string::npos, row.shown) << row.scenario;
    // Erased before the summary: the report is the same either way.
    EXPECT_NE(test_support::without_status_line(run.out).find(
                  "\nrunning 1 test\ntest a_waits ... ok\n\nresult: 1 passed, 0 failed\n"),
              std::string::npos)
        << row.scenario << "\n"
        << run.out;
  }
}

// A bad --color, --progress, --shuffle-seed or --junit is a usage error.
TEST(CiOptions, BadValuesAreUsageErrors) {
  const std::vector<std::string> bad[] = {
      {"--color", "sometimes"},
      {"--color"},
      {"--progress", "sometimes"},
      {"--progress", "yes"},
      {"--progress"},
      {"--shuffle-seed", "-1"},
      {"--shuffle-seed", "x"},
      {"--shuffle-seed", "18446744073709551616"},
      {"--junit", ""},
      {"--shard"},
  };
  for (const auto& args : bad) {
    const HarnessRun run = run_with(args, named_cases({"a_1"}), {});
    EXPECT_EQ(run.status, 2) << testing::PrintToString(args);
    EXPECT_EQ(run.out, "") << testing::PrintToString(args);
  }
}

// --list-families prints each selected case with its family, as the CTest
// discovery reads it.
TEST(CiOptions, ListFamilies) {
  std::vector<TestCase> cases;
  for (const auto& [name, family] :
       {std::pair{"fork_a", "fork"}, std::pair{"fork_b", "fork"}, std::pair{"golden_x", "golden"},
        std::pair{"pick_spec_y", "pick_spec"}}) {
    cases.push_back({name, "unit.cc", 1, [] {}, family});
  }
  const HarnessRun run = run_with({"--list-families", "--skip", "fork_b"}, cases, {});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "fork_a: fork\ngolden_x: golden\npick_spec_y: pick_spec\n");
}

}  // namespace
}  // namespace golden_live::harness
