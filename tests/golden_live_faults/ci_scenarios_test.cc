// What a CI system or a distributed test engine asks of the suite, seen from
// outside: shards by option and by environment, the shard status file,
// TEST_TMPDIR, shuffled orders that a seed replays, and colour.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "suite_run.h"

namespace golden_live_faults {
namespace {

namespace fs = std::filesystem;

/// The cases in the order their "test <name> ... " lines were printed.
std::vector<std::string> printed_order(std::string_view out) {
  std::vector<std::string> names;
  for (std::size_t at = 0; (at = out.find("\ntest ", at)) != std::string_view::npos;) {
    at += 6;
    names.emplace_back(out.substr(at, out.find(" ... ", at) - at));
  }
  return names;
}

/// The seed printed on the "shuffle seed: N" line; empty when there is none.
std::string printed_seed(std::string_view out) {
  const std::string_view label = "\nshuffle seed: ";
  const std::size_t at = out.find(label);
  if (at == std::string_view::npos) return {};
  const std::size_t begin = at + label.size();
  return std::string(out.substr(begin, out.find('\n', begin) - begin));
}

/// The sharding variables cleared, so that a test engine running these
/// tests does not shard the suites they start.
std::vector<std::pair<std::string, std::string>> unsharded() {
  return {{"TEST_TOTAL_SHARDS", ""},
          {"TEST_SHARD_INDEX", ""},
          {"TEST_SHARD_STATUS_FILE", ""},
          {"GTEST_TOTAL_SHARDS", ""},
          {"GTEST_SHARD_INDEX", ""}};
}

std::set<std::string> ran(const SuiteRun& run) {
  std::set<std::string> names;
  for (const auto& [name, passed] : run.report.outcomes) names.insert(name);
  return names;
}

// For each N, the runs K = 1..N of `--shard K/N` are disjoint, together run
// every case exactly once, differ in size by at most one, and each run's
// summary counts the other shards' cases as filtered out. N = one shard per
// case gives each one case; one more leaves a shard empty, which passes with
// nothing to run.
TEST(Sharding, ShardsAreDisjointAndCoverEveryCase) {
  const std::set<std::string> all(all_case_names().begin(), all_case_names().end());
  const auto cases = static_cast<unsigned>(all.size());
  for (const unsigned n : {1u, 2u, 3u, cases, cases + 1}) {
    std::map<std::string, int> times_run;
    std::size_t smallest = all.size(), largest = 0;
    for (unsigned k = 1; k <= n; ++k) {
      const ScenarioFolders folders;
      const std::string shard = std::to_string(k) + "/" + std::to_string(n);
      const SuiteRun run =
          run_suite({.arguments = {"--shard", shard}, .environment = unsharded()}, folders);
      ASSERT_FALSE(run.timed_out()) << shard;
      EXPECT_EQ(run.exit_code, 0) << shard << "\n" << run.stdout_bytes << run.stderr_bytes;
      const std::set<std::string> names = ran(run);
      for (const std::string& name : names) ++times_run[name];
      EXPECT_EQ(run.report.passed, names.size()) << shard;
      EXPECT_EQ(run.report.filtered_out, all.size() - names.size()) << shard;
      smallest = std::min(smallest, names.size());
      largest = std::max(largest, names.size());
    }
    for (const std::string& name : all) EXPECT_EQ(times_run[name], 1) << name << " with N=" << n;
    EXPECT_EQ(times_run.size(), all.size()) << "N=" << n;
    EXPECT_LE(largest - smallest, 1u) << "N=" << n;
  }
}

// The slices depend only on the sorted names of the selection: listing a
// shard (without running it) gives the cases the run of that shard runs,
// and the same slice comes from the option and from both variable pairs.
TEST(Sharding, OptionAndBothVariablePairsGiveTheSameSlices) {
  for (unsigned k = 1; k <= 3; ++k) {
    const std::string index = std::to_string(k - 1);
    std::vector<SuiteRunSetup> setups = {
        {.arguments = {"--list", "--shard", std::to_string(k) + "/3"}},
        {.arguments = {"--list"}},
        {.arguments = {"--list"}},
    };
    for (auto& setup : setups) setup.environment = unsharded();
    setups[1].environment.push_back({"TEST_TOTAL_SHARDS", "3"});
    setups[1].environment.push_back({"TEST_SHARD_INDEX", index});
    setups[2].environment.push_back({"GTEST_TOTAL_SHARDS", "3"});
    setups[2].environment.push_back({"GTEST_SHARD_INDEX", index});

    std::vector<std::string> listings;
    for (const SuiteRunSetup& setup : setups) {
      const ScenarioFolders folders;
      const SuiteRun run = run_suite(setup, folders);
      EXPECT_EQ(run.exit_code, 0) << run.stderr_bytes;
      listings.emplace_back(run.stdout_bytes);
    }
    EXPECT_EQ(listings[0], listings[1]) << "shard " << k;
    EXPECT_EQ(listings[0], listings[2]) << "shard " << k;
    // The sorted cases are dealt out in turn: shard k has every third from the k-th.
    EXPECT_EQ(static_cast<std::size_t>(std::count(listings[0].begin(), listings[0].end(), '\n')),
              (case_count() + 3 - k) / 3)
        << listings[0];

    const ScenarioFolders folders;
    SuiteRunSetup run_setup = setups[1];
    run_setup.arguments.clear();
    const SuiteRun run = run_suite(run_setup, folders);
    std::string ran_listing;
    for (const std::string& name : ran(run)) ran_listing += name + ": test\n";
    EXPECT_EQ(ran_listing, listings[0]) << "shard " << k;
  }
}

// The status file is touched (made when missing) to say the variables were
// understood, also when the command line's --shard wins over them; the
// option wins over the variables, and the TEST_ pair over the GTEST_ one.
TEST(Sharding, StatusFileIsTouchedAndPrecedenceHolds) {
  const ScenarioFolders folders;
  const fs::path status = folders.root() / "shard-status";
  auto environment = unsharded();
  // As many shards as cases: each shard is one case.
  const std::string cases = std::to_string(case_count());
  environment.push_back({"TEST_TOTAL_SHARDS", cases});
  environment.push_back({"TEST_SHARD_INDEX", "0"});
  environment.push_back({"GTEST_TOTAL_SHARDS", cases});
  environment.push_back({"GTEST_SHARD_INDEX", std::to_string(case_count() - 1)});
  environment.push_back({"TEST_SHARD_STATUS_FILE", status.string()});

  const SuiteRun by_variables = run_suite({.environment = environment}, folders);
  EXPECT_EQ(by_variables.exit_code, 0) << by_variables.stdout_bytes << by_variables.stderr_bytes;
  EXPECT_EQ(ran(by_variables), std::set<std::string>{all_case_names().front()});
  EXPECT_TRUE(fs::is_regular_file(status));
  EXPECT_EQ(fs::file_size(status), 0u);

  fs::remove(status);
  const SuiteRun by_option = run_suite(
      {.arguments = {"--shard", cases + "/" + cases}, .environment = environment}, folders);
  EXPECT_EQ(by_option.exit_code, 0) << by_option.stdout_bytes << by_option.stderr_bytes;
  EXPECT_EQ(ran(by_option), std::set<std::string>{all_case_names().back()});
  EXPECT_TRUE(fs::is_regular_file(status));
}

struct BadShard {
  std::string name;
  std::vector<std::string> arguments;
  std::vector<std::pair<std::string, std::string>> environment;
  std::string named;  ///< what the error must name
};

void PrintTo(const BadShard& row, std::ostream* out) { *out << row.name; }

class BadShardTest : public ::testing::TestWithParam<BadShard> {};

// A malformed shard, by option or variable, stops the run before any case:
// exit status 2, an error naming the option or variable, the tool never run.
TEST_P(BadShardTest, StopsBeforeAnyCase) {
  const BadShard& row = GetParam();
  const ScenarioFolders folders;
  auto environment = unsharded();
  environment.insert(environment.end(), row.environment.begin(), row.environment.end());
  const SuiteRun run = run_suite({.arguments = row.arguments, .environment = environment}, folders);
  ASSERT_FALSE(run.timed_out());
  EXPECT_EQ(run.exit_code, 2) << run.stdout_bytes;
  EXPECT_EQ(run.stdout_bytes, "");
  EXPECT_EQ(run.stderr_bytes.rfind("error: ", 0), 0u) << run.stderr_bytes;
  EXPECT_NE(run.stderr_bytes.find(row.named), std::string::npos) << run.stderr_bytes;
  EXPECT_TRUE(fs::is_empty(folders.record())) << "the tool ran";
}

INSTANTIATE_TEST_SUITE_P(
    Sharding, BadShardTest,
    ::testing::Values(BadShard{"zero_k", {"--shard", "0/3"}, {}, "--shard"},
                      BadShard{"k_above_n", {"--shard", "4/3"}, {}, "--shard"},
                      BadShard{"no_slash", {"--shard", "3"}, {}, "--shard"},
                      BadShard{"signed", {"--shard", "+1/3"}, {}, "--shard"},
                      BadShard{"index_at_total",
                               {},
                               {{"TEST_TOTAL_SHARDS", "3"}, {"TEST_SHARD_INDEX", "3"}},
                               "TEST_SHARD_INDEX"},
                      BadShard{"zero_total",
                               {},
                               {{"TEST_TOTAL_SHARDS", "0"}, {"TEST_SHARD_INDEX", "0"}},
                               "TEST_TOTAL_SHARDS"},
                      BadShard{"total_alone", {}, {{"TEST_TOTAL_SHARDS", "2"}}, "TEST_SHARD_INDEX"},
                      BadShard{"gtest_not_a_number",
                               {},
                               {{"GTEST_TOTAL_SHARDS", "two"}, {"GTEST_SHARD_INDEX", "0"}},
                               "GTEST_TOTAL_SHARDS"},
                      BadShard{"status_file_in_missing_folder",
                               {},
                               {{"TEST_TOTAL_SHARDS", "2"},
                                {"TEST_SHARD_INDEX", "0"},
                                {"TEST_SHARD_STATUS_FILE", "/nonexistent-folder/status"}},
                               "TEST_SHARD_STATUS_FILE"}),
    [](const ::testing::TestParamInfo<BadShard>& param) { return param.param.name; });

// With TEST_TMPDIR set, every sandbox is made there (the tool's HOME is a
// folder directly in it), none in TMPDIR, and none is left behind.
TEST(TestTmpdir, SandboxesAreMadeThere) {
  const ScenarioFolders folders;
  const fs::path test_tmpdir = folders.root() / "test-tmpdir";
  fs::create_directory(test_tmpdir);
  const SuiteRun run = run_suite({.environment = {{"TEST_TMPDIR", test_tmpdir.string()}}}, folders);
  ASSERT_FALSE(run.timed_out());
  EXPECT_EQ(run.exit_code, 0) << run.stdout_bytes << run.stderr_bytes;
  for (const std::string kind : {"list_empty", "context_save", "fork_no_context", "pick_auto"}) {
    const auto record = folders.record_of(kind);
    ASSERT_TRUE(record.has_value()) << kind;
    EXPECT_EQ(fs::path(record->at("env.HOME")).parent_path(), test_tmpdir) << kind;
  }
  EXPECT_EQ(leftovers_in(test_tmpdir), std::vector<std::string>{});
  EXPECT_TRUE(folders.leftovers_in_tmp().empty());
}

// --shuffle prints its seed; --shuffle-seed with that seed replays the same
// order, twice over; other seeds give other orders, all of every case.
TEST(Shuffle, PrintedSeedReplaysTheOrder) {
  const ScenarioFolders folders;
  const SuiteRun shuffled = run_suite({.arguments = {"--shuffle", "--test-threads", "1"}}, folders);
  ASSERT_EQ(shuffled.exit_code, 0) << shuffled.stdout_bytes << shuffled.stderr_bytes;
  const std::string seed = printed_seed(shuffled.stdout_bytes);
  ASSERT_FALSE(seed.empty()) << shuffled.stdout_bytes;
  const std::vector<std::string> order = printed_order(shuffled.stdout_bytes);
  EXPECT_EQ(std::set<std::string>(order.begin(), order.end()),
            std::set<std::string>(all_case_names().begin(), all_case_names().end()));

  for (int replay = 0; replay < 2; ++replay) {
    const SuiteRun again =
        run_suite({.arguments = {"--shuffle-seed", seed, "--test-threads", "1"}}, folders);
    EXPECT_EQ(printed_seed(again.stdout_bytes), seed);
    EXPECT_EQ(printed_order(again.stdout_bytes), order) << "seed " << seed;
  }

  std::set<std::vector<std::string>> orders;
  for (const std::string other : {"1", "2", "3", "18446744073709551615"}) {
    const SuiteRun run =
        run_suite({.arguments = {"--shuffle-seed", other, "--test-threads", "1"}}, folders);
    EXPECT_EQ(run.report.passed, case_count()) << other;
    orders.insert(printed_order(run.stdout_bytes));
  }
  EXPECT_EQ(orders.size(), 4u) << "four seeds gave fewer than four orders";
  EXPECT_EQ(orders.count(all_case_names()), 0u) << "a shuffled order is the sorted one";
}

// Without --shuffle nothing about seeds is printed and the order is the
// names' order.
TEST(Shuffle, UnshuffledRunPrintsNoSeed) {
  const ScenarioFolders folders;
  const SuiteRun run = run_suite({.arguments = {"--test-threads", "1"}}, folders);
  EXPECT_EQ(printed_seed(run.stdout_bytes), "");
  EXPECT_EQ(run.stdout_bytes.find("seed"), std::string::npos);
  EXPECT_EQ(printed_order(run.stdout_bytes), all_case_names());
}

struct ColourRow {
  std::string name;
  std::vector<std::string> arguments;
  std::vector<std::pair<std::string, std::string>> environment;
  bool coloured;
};

void PrintTo(const ColourRow& row, std::ostream* out) { *out << row.name; }

class ColourTest : public ::testing::TestWithParam<ColourRow> {};

// Into a pipe there is no colour unless asked for with --color always, which
// NO_COLOR does not override; a coloured report colours "ok", "FAILED" and
// the summary's counts, and is otherwise the same text.
TEST_P(ColourTest, ColoursOnlyWhenAsked) {
  const ColourRow& row = GetParam();
  const ScenarioFolders folders;
  std::vector<std::string> arguments = row.arguments;
  arguments.insert(arguments.end(), {"--exact", "golden_list_empty", "golden_unknown_cmd"});
  const SuiteRun run = run_suite(
      {.arguments = arguments, .fault = "exit_77@list_empty", .environment = row.environment},
      folders);
  ASSERT_FALSE(run.timed_out());
  EXPECT_EQ(run.exit_code, 1);
  if (!row.coloured) {
    EXPECT_EQ(run.stdout_bytes.find('\x1b'), std::string::npos) << run.stdout_bytes;
    EXPECT_EQ(run.report.failed, 1u);
    return;
  }
  EXPECT_NE(run.stdout_bytes.find("test golden_unknown_cmd ... \x1b[32mok\x1b[0m\n"),
            std::string::npos)
      << run.stdout_bytes;
  EXPECT_NE(run.stdout_bytes.find("test golden_list_empty ... \x1b[31mFAILED\x1b[0m\n"),
            std::string::npos)
      << run.stdout_bytes;
  EXPECT_NE(run.stdout_bytes.find("\nresult: \x1b[32m1 passed\x1b[0m, \x1b[31m1 failed\x1b[0m\n"),
            std::string::npos)
      << run.stdout_bytes;
  std::string plain(run.stdout_bytes);
  for (const std::string escape : {"\x1b[32m", "\x1b[31m", "\x1b[0m"}) {
    for (std::size_t at; (at = plain.find(escape)) != std::string::npos;) {
      plain.erase(at, escape.size());
    }
  }
  EXPECT_EQ(plain.find('\x1b'), std::string::npos);
  EXPECT_EQ(parse_report(plain).failed, 1u);
  EXPECT_EQ(parse_report(plain).messages.count("golden_list_empty"), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Colour, ColourTest,
    ::testing::Values(
        ColourRow{"pipe", {}, {}, false}, ColourRow{"pipe_auto", {"--color", "auto"}, {}, false},
        ColourRow{"never", {"--color", "never"}, {}, false},
        ColourRow{"always", {"--color", "always"}, {}, true},
        ColourRow{"always_over_no_color", {"--color", "always"}, {{"NO_COLOR", "1"}}, true}),
    [](const ::testing::TestParamInfo<ColourRow>& param) { return param.param.name; });

// A pseudo-terminal of the test's own, closed with it; its reader sees what
// the suite writes there.
class PseudoTerminal {
 public:
  PseudoTerminal() : master_(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)) {
    if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0) {
      if (const char* name = ::ptsname(master_)) name_ = name;
    }
  }
  ~PseudoTerminal() {
    if (master_ >= 0) ::close(master_);
  }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  /// The terminal's path; empty when none could be made.
  const std::string& name() const { return name_; }
  /// What was written to the terminal and not read yet.
  std::string drain() const {
    std::string out;
    char buffer[4096];
    for (pollfd ready{master_, POLLIN, 0}; ::poll(&ready, 1, 200) > 0;) {
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
  }

 private:
  int master_;
  std::string name_;
};

// Colour follows the terminal the report goes to, stdout, and never the
// error stream's: a report into a pipe with stderr on a terminal stays
// plain, one onto a terminal with stderr into a pipe is coloured.
TEST(Colour, FollowsTheReportsOwnStream) {
  const PseudoTerminal terminal;
  if (terminal.name().empty()) GTEST_SKIP() << "no pseudo-terminal on this system";
  struct Row {
    std::string redirect;  ///< which stream the terminal gets, in bash's words
    bool coloured;
  };
  for (const Row& row : {Row{"2>", false}, Row{">", true}}) {
    SCOPED_TRACE(row.redirect);
    terminal.drain();
    const ScenarioFolders folders;
    const SuiteRun run = run_suite(
        {.arguments = {"--exact", "golden_unknown_cmd"},
         .environment = {{"TERM", "xterm"}},
         .launcher = {"/bin/bash", "-c", "exec \"$0\" \"$@\" " + row.redirect + terminal.name()}},
        folders);
    ASSERT_FALSE(run.timed_out());
    EXPECT_EQ(run.exit_code, 0);
    // The report is in the pipe, or on the terminal.
    const std::string report = row.coloured ? terminal.drain() : std::string(run.stdout_bytes);
    EXPECT_NE(report.find("test golden_unknown_cmd ... "), std::string::npos) << report;
    EXPECT_EQ(report.find("\x1b[32mok\x1b[0m") != std::string::npos, row.coloured) << report;
  }
}

}  // namespace
}  // namespace golden_live_faults
