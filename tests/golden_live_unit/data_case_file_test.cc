// Case files read without a run: placeholders, and what a file may say.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <variant>

#include "data_cases/case_file.h"
#include "data_cases/placeholders.h"
#include "data_cases/windows_paths.h"

namespace golden_live::data_cases {
namespace {

// 2026-05-10T14:00:00Z
const std::chrono::system_clock::time_point kNow{std::chrono::seconds(1778421600)};

// Each placeholder filled, literal dollars kept, `$${` standing for `${`.
TEST(Placeholders, FillsEachKind) {
  // The clock is a fixed moment, so the relative rows have one exact answer: 14:00:00 less 90 s is
  // 13:58:30, and less a day is the same hour on the 9th.
  const PlaceholderValues values{4242, kNow};
  const struct {
    std::string text, filled;
  } rows[] = {
      {"pid ${pid}", "pid 4242"},
      {"${now}", "2026-05-10T14:00:00Z"},
      {"${now-90s}", "2026-05-10T13:58:30Z"},
      {"${now-3h} ${now-1d}", "2026-05-10T11:00:00Z 2026-05-09T14:00:00Z"},
      {"${now-5m}", "2026-05-10T13:55:00Z"},
      {"cost: $5, $${pid} stays", "cost: $5, ${pid} stays"},
      {"no placeholder", "no placeholder"},
  };
  // Both functions must agree on each row: a text the check accepts is one that can be filled, and
  // that includes a bare `$5` and the escaped `$${pid}`.
  for (const auto& row : rows) {
    EXPECT_EQ(placeholder_error(row.text), std::nullopt) << row.text;
    EXPECT_EQ(fill_placeholders(row.text, values), row.filled) << row.text;
  }
}

// A placeholder that is none is an error when the file is read.
TEST(Placeholders, RefusesWhatIsNone) {
  // Each text breaks the form in its own way: an unknown name, a missing unit or number, an
  // unknown unit, a plus sign, no closing brace, nothing inside, a doubled minus. The last is well
  // formed, but its days come to about 8.6e15 seconds, more than a 64-bit count of nanoseconds can
  // hold.
  for (const std::string text : {"${pids}", "${now-3}", "${now-h}", "${now-3w}", "${now+3h}",
                                 "${now-3h", "${}", "${now--3h}", "${now-99999999999d}"}) {
    EXPECT_NE(placeholder_error(text), std::nullopt) << text;
  }
}

// A refused text is reported with its place and gives an empty CaseFile, because a function that
// returns a value cannot use ASSERT. The caller therefore goes on, and has to check sizes before
// it indexes.
CaseFile parsed(const std::string& text) {
  auto result = parse_case_file("sample", "sample.toml", text);
  if (auto* error = std::get_if<CaseFileError>(&result)) {
    ADD_FAILURE() << error->place.line << ":" << error->place.column << ": " << error->what;
    return {};
  }
  return std::get<CaseFile>(std::move(result));
}

// Every part a case file can say, read into its checks.
TEST(CaseFileReading, ReadsEveryPart) {
  const CaseFile file = parsed(R"(
args = ["fork", "a", "b"]
cwd = "repo"
env = { VESK_LOG = "debug" }

[[fixture]]
path = "repo/.claude/LIVE_AGENT_IDS.json"
text = '{"seen": "${now-3h}"}'

[exit]
golden = true
message = "exit code mismatch"

[stdout]
equals = "done\n"
not_contains = ["panic"]

[stderr]
golden = "other_name"
contains = ["tag", { any_of = ["a", "b"], message = "wants a or b, got: " }]

[[file]]
path = "out.txt"
exists = false

[json]
check = [
  { pointer = "/kind", equals = "auto" },
  { pointer = "/options", length = 3 },
  { pointer = "/flags", equals = [true, 1] },
]
)");
  EXPECT_EQ(file.args, (std::vector<std::string>{"fork", "a", "b"}));
  // Nothing in the text says this: it is built from the words of `args`, joined by spaces.
  EXPECT_EQ(file.start_failure, "failed to run vesk live fork a b");
  EXPECT_EQ(file.cwd, "repo");
  ASSERT_EQ(file.env.size(), 1u);
  EXPECT_EQ(file.env[0].second, "debug");
  ASSERT_EQ(file.fixtures.size(), 1u);
  // The placeholder is still unfilled here: parsing keeps the text as written.
  EXPECT_EQ(file.fixtures[0].text, R"({"seen": "${now-3h}"})");
  ASSERT_TRUE(file.exit);
  // `golden = true` takes the case's own name, the first argument of parse_case_file, and leaves
  // `named` false; a string, as under [stderr], sets it to true.
  const auto& golden = std::get<GoldenRef>(file.exit->expected);
  EXPECT_EQ(golden.name, "sample");
  EXPECT_FALSE(golden.named);
  EXPECT_EQ(file.stdout_rules.equals, "done\n");
  ASSERT_TRUE(file.stderr_rules.golden);
  EXPECT_TRUE(file.stderr_rules.golden->named);
  // Adding or removing a line above [stderr] in the text changes this number.
  EXPECT_EQ(file.stderr_rules.golden->place.line, 19);
  ASSERT_EQ(file.stderr_rules.contains.size(), 2u);
  // Entry 0 is the plain string "tag"; entry 1 is the table form, whose words arrive as a list.
  EXPECT_EQ(file.stderr_rules.contains[1].any_of, (std::vector<std::string>{"a", "b"}));
  ASSERT_EQ(file.files.size(), 1u);
  EXPECT_FALSE(file.files[0].exists);
  ASSERT_TRUE(file.json);
  ASSERT_EQ(file.json->checks.size(), 3u);
  EXPECT_EQ(file.json->checks[1].length, 3u);
  EXPECT_EQ(*file.json->checks[2].equals, Json::parse("[true, 1]"));
}

// Checks that would contradict themselves or never run are refused with
// their place.
TEST(CaseFileReading, RefusesContradictions) {
  // Lines and columns count from 1. A clash between keys is placed at the table's header, as in 2,
  // 1; a single bad value at its own start: in `exit = 4294967296` the number begins at column 8.
  const struct {
    std::string text;
    int line, column;
    std::string what;
  } rows[] = {
      {"args = []\n[exit]\ncode = 1\ngolden = true\n", 2, 1, "either 'code' or 'golden'"},
      {"args = []\n[[file]]\npath = \"x\"\nexists = false\ncontains = [\"y\"]\n", 2, 1,
       "exists = false"},
      {"args = []\n[[fixture]]\npath = \"x\"\n", 2, 1, "either 'text' or 'copy'"},
      {"args = []\n[[fixture]]\ncopy = \"no_such_folder\"\n", 3, 8, "no such folder"},
      {"args = []\n[json]\ncheck = [{ pointer = \"kind\", length = 1 }]\n", 3, 22,
       "no JSON Pointer"},
      {"args = []\nexit = 4294967296\n", 2, 8, "out of the range"},
      {"args = []\nstdout = { golden = false }\n", 2, 21, "leave it out"},
      {"args = []\ncwd = \"/etc\"\n", 2, 7, "relative to the sandbox home"},
  };
  for (const auto& row : rows) {
    auto result = parse_case_file("sample", "sample.toml", row.text);
    const auto* error = std::get_if<CaseFileError>(&result);
    ASSERT_NE(error, nullptr) << row.text;
    EXPECT_EQ(error->place.line, row.line) << row.text;
    EXPECT_EQ(error->place.column, row.column) << row.text;
    EXPECT_NE(error->what.find(row.what), std::string::npos) << error->what;
  }
}

// Paths Windows cannot use as written are refused on every system, with
// their place, so that a case file that runs on one system runs on all;
// names that only look like them are taken.
TEST(CaseFileReading, RefusesPathsWindowsCannotUse) {
  // One byte below the limit, so this path is itself taken; adding "/b" makes it two bytes longer,
  // one over the limit.
  const std::string too_long(kLongestCasePath - 1, 'a');
  // Device names count in either letter case, in any part of the path and with an extension. COM0,
  // LPT10 and longer words such as CONSOLE are ordinary names, so those rows expect no error.
  const struct {
    std::string path;  ///< as TOML writes it in a basic string
    std::string what;  ///< empty: the path is taken
  } rows[] = {
      {"repo/NUL", "'NUL' is a device name"},
      {"aux", "'aux' is a device name"},
      {"repo/con.txt/x", "'con.txt' is a device name"},
      {"COM1", "'COM1' is a device name"},
      {"lpt9.log", "'lpt9.log' is a device name"},
      {"repo/a.", "ends in a dot"},
      {"repo /a", "ends in a space"},
      {"what?", "forbids in names"},
      {"a|b", "forbids in names"},
      {"a<b>", "forbids in names"},
      {"say\\\"hi\\\"", "forbids in names"},  // TOML for say"hi"
      {"star*", "forbids in names"},
      {"tab\tin", "forbids in names"},
      {too_long + "/b", "bytes long; at most"},
      {too_long, ""},
      {"CONSOLE/COM0/LPT10/nul_file/auxiliary", ""},
      {"repo/.hidden/a.b", ""},
      {"./repo", ""},
  };
  for (const auto& row : rows) {
    // The same path is tried in each of three places: the working directory, a fixture and a
    // checked file. The fixture carries a text because one with neither `text` nor `copy` would be
    // refused for that instead.
    for (const std::string& text :
         {"args = []\ncwd = \"" + row.path + "\"\n",
          "args = []\n[[fixture]]\npath = \"" + row.path + "\"\ntext = \"x\"\n",
          "args = []\n[[file]]\npath = \"" + row.path + "\"\n"}) {
      auto result = parse_case_file("sample", "sample.toml", text);
      const auto* error = std::get_if<CaseFileError>(&result);
      // For a taken path the error pointer is null, so the lines below, which read through it,
      // must be skipped.
      if (row.what.empty()) {
        EXPECT_EQ(error, nullptr) << text << (error ? error->what : "");
        continue;
      }
      ASSERT_NE(error, nullptr) << text;
      EXPECT_EQ(error->place.line, text.starts_with("args = []\ncwd") ? 2 : 3) << text;
      EXPECT_NE(error->what.find(row.what), std::string::npos) << error->what;
    }
  }
}

}  // namespace
}  // namespace golden_live::data_cases
