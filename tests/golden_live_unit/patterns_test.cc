// Texts with patterns: what each pattern matches and refuses, the errors a
// golden text gets before any case runs, and what --pending and --bless
// write so that accepting keeps every pattern that still matches.
#include "text/patterns.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "text/iso_time.h"
#include "text/pattern_match.h"

namespace golden_live {
namespace {

using std::chrono::seconds;

// A case that ran from 12:00:00 to 12:00:05 in a home under /tmp/home-7.
PatternValues sample_values() {
  PatternValues values;
  values.sandbox = "/tmp/home-7";
  values.root = "/src/proj";
  values.exe = ".exe";
  values.pid = "4242";
  values.earliest = std::chrono::sys_days{std::chrono::year{2027} / 1 / 3} + std::chrono::hours(12);
  values.latest = values.earliest + seconds(5);
  values.redactions.push_back(*make_redaction("VERSION", R"(\d+\.\d+\.\d+)"));
  return values;
}

// Each golden line against a line of output: matched, or not.
TEST(Patterns, MatchALine) {
  const PatternValues values = sample_values();
  const struct {
    const char* golden;
    const char* line;
    bool matches;
  } rows[] = {
      {"exact", "exact", true},
      {"exact", "exact ", false},
      {"next pulse due at [..]", "next pulse due at 2027-01-03T12:01:00Z", true},
      {"a [..] b [..] c", "a 1 b 2 b 3 c", true},
      {"a [..] c", "a 1 c d", false},
      {"[SANDBOX]/x", "/tmp/home-7/x", true},
      {"[SANDBOX]/x", "/tmp/home-8/x", false},
      {"[ROOT]/bin/vesk[EXE]", "/src/proj/bin/vesk.exe", true},
      {"pid [PID]", "pid 4242", true},
      {"pid [PID]", "pid 4243", false},
      {"at [NOW]", "at 2027-01-03T12:00:00Z", true},
      {"at [NOW]", "at 2027-01-03T12:00:05Z", true},
      {"at [NOW]", "at 2027-01-03T12:00:06Z", false},
      {"at [NOW]", "at 2027-01-03T11:59:59Z", false},
      {"at [NOW]", "at 2027-01-03 12:00:01Z", false},
      {"vesk [VERSION]", "vesk 1.22.3", true},
      {"vesk [VERSION]", "vesk 1.22", false},
      {"vesk [VERSION] ok", "vesk 1.2.3 ok", true},
      {"literal [[..]]", "literal [..]", true},
      {"literal [[..]]", "literal x", false},
      {"[[NOW]] stays", "[NOW] stays", true},
      {"[[...]]", "...", true},
      {"[lower] and [ text", "[lower] and [ text", true},
      {"[UNKNOWN]", "[UNKNOWN]", true},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(CompiledPattern(row.golden, values).matches(row.line), row.matches)
        << row.golden << " against " << row.line;
  }
}

// Whole texts: `...` takes any number of whole lines; the last line end
// counts; a failure names the first golden line that did not match.
TEST(Patterns, MatchATextLineByLine) {
  const PatternValues values = sample_values();
  const struct {
    const char* golden;
    const char* actual;
    std::optional<std::size_t> golden_line;  ///< none: a match
    std::optional<std::string> printed;
  } rows[] = {
      {"a\n...\nz\n", "a\nz\n", {}, {}},
      {"a\n...\nz\n", "a\nb\nc\nz\n", {}, {}},
      {"a\n...\n", "a\n", {}, {}},
      {"...\nz\n", "x\ny\nz\n", {}, {}},
      {"a\n...\nz\n", "a\nb\n", 3, "b"},
      {"a\nz\n", "a\n", 2, std::nullopt},
      {"a\nb [..]\nc\n", "a\nb 1\nd\n", 3, "d"},
      {"a\n", "a\nextra\n", 2, "extra"},
      {"a\n", "a", 1, "a"},
      {"", "", {}, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.golden) + " against " + row.actual);
    const std::optional<PatternMismatch> mismatch =
        pattern_mismatch(row.golden, row.actual, values);
    ASSERT_EQ(mismatch.has_value(), row.golden_line.has_value());
    if (!mismatch) continue;
    EXPECT_EQ(mismatch->golden_line, *row.golden_line);
    EXPECT_EQ(mismatch->actual_text, row.printed);
  }
}

// contains and not_contains: a part of the text, never past a line end.
TEST(Patterns, FoundInAText) {
  const PatternValues values = sample_values();
  EXPECT_TRUE(CompiledPattern("due at [NOW]", values).found_in("x\ndue at 2027-01-03T12:00:01Z\n"));
  EXPECT_FALSE(CompiledPattern("a[..]b", values).found_in("a\nb"));
  EXPECT_TRUE(CompiledPattern("[VERSION]", values).found_in("vesk 0.1.2\n"));
  EXPECT_FALSE(CompiledPattern("[VERSION]", values).found_in("vesk 0.1\n"));
}

// What the suite refuses before any case runs, and on which line.
TEST(Patterns, ErrorsNameTheLine) {
  const std::vector<std::string> names = {"VERSION"};
  const struct {
    const char* text;
    bool whole_lines;
    std::optional<std::size_t> line;
    const char* says;
  } rows[] = {
      {"ok [..]\n[VERSION] [NOW]\n", true, {}, ""},
      {"ok\n[VERSON]\n", true, 2, "unknown pattern [VERSON]"},
      {"a\n...\n...\n", true, 3, "'...' line right after another"},
      {"a\n...\nb\n...\n", true, {}, ""},
      {"...\n...", false, {}, ""},
      {"[[VERSON]] is text\n", true, {}, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    const std::optional<PatternError> error = pattern_error(row.text, names, row.whole_lines);
    ASSERT_EQ(error.has_value(), row.line.has_value());
    if (!error) continue;
    EXPECT_EQ(error->line, *row.line);
    EXPECT_NE(error->what.find(row.says), std::string::npos) << error->what;
  }
}

// Redactions: the names and expressions that are refused.
TEST(Patterns, RedactionsAreCheckedWhenMade) {
  EXPECT_TRUE(make_redaction("VERSION_2", "v[0-9]+"));
  EXPECT_FALSE(make_redaction("version", "x"));
  EXPECT_FALSE(make_redaction("NOW", "x"));
  const auto invalid = make_redaction("BAD", "([");
  ASSERT_FALSE(invalid);
  EXPECT_NE(invalid.error().find("ECMAScript"), std::string::npos) << invalid.error();
}

// What is written for review keeps each golden line that still matches,
// `...` where it still stands for the lines between, and escapes the rest,
// naming the home, the root and the run's instants.
TEST(Patterns, RewrittenTextKeepsPatterns) {
  const PatternValues values = sample_values();
  const struct {
    const char* golden;
    const char* actual;
    const char* written;
  } rows[] = {
      {"due at [..]\nold\n", "due at 9\nnew\n", "due at [..]\nnew\n"},
      {"head\n...\ntail\n", "head\nx\ny\ntail\nmore\n", "head\n...\ntail\nmore\n"},
      {"", "[..] and [X]\n...\n", "[[..]] and [[X]]\n[[...]]\n"},
      {"", "saved to /tmp/home-7/f at 2027-01-03T12:00:02Z\n", "saved to [SANDBOX]/f at [NOW]\n"},
      {"", "in /src/proj\nno end", "in [ROOT]\nno end"},
      {"v [VERSION]\n", "v 2.0.0\nline\n", "v [VERSION]\nline\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.golden) + " against " + row.actual);
    const std::string written = with_patterns_kept(row.golden, row.actual, values);
    EXPECT_EQ(written, row.written);
    EXPECT_FALSE(pattern_mismatch(written, row.actual, values)) << "it matches what it was made of";
  }
}

}  // namespace
}  // namespace golden_live
