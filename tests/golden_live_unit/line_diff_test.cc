#include "text/line_diff.h"

#include <gtest/gtest.h>

#include <string>

#include "check/failure.h"

namespace golden_live {
namespace {

// Multi-line text gets a unified diff, each line quoted so that what cannot
// be seen (CR, tab, trailing blank, a missing last line end) shows.
TEST(LineDiff, ShowsInvisibleCharacters) {
  // In an @@ line the start and count of the expected side come before those of the actual side.
  // An empty text has no lines, so its range is 1,0. A last line without a line end still counts,
  // so "one\ntwo" has two lines.
  const struct {
    const char* scenario;
    std::string expected;
    std::string actual;
    std::string diff;
  } rows[] = {
      {"CR LF line ends", "ID     STATE\ndoyle  offline\n", "ID     STATE\r\ndoyle  offline\r\n",
       "  line diff (- expected, + actual):\n"
       "  @@ -1,2 +1,2 @@\n"
       "  -\"ID     STATE\\n\"\n"
       "  -\"doyle  offline\\n\"\n"
       "  +\"ID     STATE\\r\\n\"\n"
       "  +\"doyle  offline\\r\\n\""},
      {"trailing blank and tab", "a\nb\nc\n", "a\nb \nc\t\n",
       "  line diff (- expected, + actual):\n"
       "  @@ -1,3 +1,3 @@\n"
       "   \"a\\n\"\n"
       "  -\"b\\n\"\n"
       "  -\"c\\n\"\n"
       "  +\"b \\n\"\n"
       "  +\"c\\t\\n\""},
      {"no line end after the last line", "one\ntwo\n", "one\ntwo",
       "  line diff (- expected, + actual):\n"
       "  @@ -1,2 +1,2 @@\n"
       "   \"one\\n\"\n"
       "  -\"two\\n\"\n"
       "  +\"two\""},
      {"one side empty", "", "first\nsecond\n",
       "  line diff (- expected, + actual):\n"
       "  @@ -1,0 +1,2 @@\n"
       "  +\"first\\n\"\n"
       "  +\"second\\n\""},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(line_diff(row.expected, row.actual), row.diff) << row.scenario;
  }
}

// Lines far from a change stay out; each change gets three lines of context.
TEST(LineDiff, KeepsThreeLinesOfContext) {
  std::string expected, actual;
  for (int i = 1; i <= 30; ++i) {
    expected += "line " + std::to_string(i) + "\n";
    actual += (i == 5 || i == 25 ? "LINE " : "line ") + std::to_string(i) + "\n";
  }
  const std::string diff = line_diff(expected, actual);
  EXPECT_NE(diff.find("  @@ -2,7 +2,7 @@\n   \"line 2\\n\"\n"), std::string::npos) << diff;
  EXPECT_NE(diff.find("  -\"line 5\\n\"\n  +\"LINE 5\\n\"\n"), std::string::npos) << diff;
  EXPECT_NE(diff.find("  -\"line 25\\n\"\n  +\"LINE 25\\n\"\n"), std::string::npos) << diff;
  EXPECT_EQ(diff.find("\"line 1\\n\""), std::string::npos) << diff;
  EXPECT_EQ(diff.find("\"line 15\\n\""), std::string::npos) << diff;
}

// No diff where it would not help: single lines, or bytes that are not UTF-8.
TEST(LineDiff, OnlyForMultiLineText) {
  // The first four rows have at most one line on each side, even where the line ends differ. The
  // last two have two lines, but one side holds bytes that UTF-8 does not allow: 0xFF, or the
  // overlong pair 0xC0 0x80. Each side is the ill-formed one once.
  const struct {
    std::string expected;
    std::string actual;
  } rows[] = {
      {"", ""},
      {"no agents\n", "no agents\r\n"},
      {"", "\r\n"},
      {"one line", "other line"},
      {"a\nb\n", "a\n\xFF\n"},
      {"a\n\xC0\x80\n", "a\nb\n"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(line_diff(row.expected, row.actual), "")
        << testing::PrintToString(row.expected) << " / " << testing::PrintToString(row.actual);
  }
}

// A large difference stays within bounds and says what it left out.
TEST(LineDiff, StaysWithinBounds) {
  std::string expected, actual;
  for (int i = 0; i < 500; ++i) {
    expected += "old " + std::to_string(i) + "\n";
    actual += "new " + std::to_string(i) + "\n";
  }
  const std::string diff = line_diff(expected, actual);
  EXPECT_LT(diff.size(), 4000u);
  // No line is common to both texts, so there are 500 removed and 500 added lines. With 941 left
  // out at the end, the first 59 of these 1000 remain.
  EXPECT_NE(diff.find("\n  \xE2\x80\xA6 941 more diff lines left out"), std::string::npos) << diff;

  const std::string long_line(5000, 'x');
  const std::string cut = line_diff("a\n" + long_line + "\n", "a\nb\n");
  // The long line is 5001 bytes with its line end; 200 of them are quoted and 5001 - 200 = 4801
  // are counted as left out.
  EXPECT_NE(cut.find("\" \xE2\x80\xA6 (4801 more bytes)"), std::string::npos) << cut;
  EXPECT_LT(cut.size(), 600u);

  std::string many;
  for (int i = 0; i < 20000; ++i) many += "x\n";
  // For this many lines a note with both line counts takes the diff's place, so the result is not
  // empty as it is for single lines.
  const std::string skipped = line_diff(many, "a\nb\n");
  EXPECT_NE(skipped.find("(left out: the texts have 20000 and 2 lines"), std::string::npos)
      << skipped;
}

// The byte report comes first, unchanged; the diff follows it.
TEST(LineDiff, FollowsTheByteReport) {
  try {
    check_eq(std::string_view("a\r\nb\r\n"), std::string_view("a\nb\n"));
    FAIL() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.message(),
              "assertion `left == right` failed\n"
              "  left (actual):   \"a\\r\\nb\\r\\n\" (6 bytes)\n"
              "  right (expected): \"a\\nb\\n\" (4 bytes)\n"
              "  first difference at byte 1: left 0x0d, right 0x0a\n"
              "  line diff (- expected, + actual):\n"
              "  @@ -1,2 +1,2 @@\n"
              "  -\"a\\n\"\n"
              "  -\"b\\n\"\n"
              "  +\"a\\r\\n\"\n"
              "  +\"b\\r\\n\"");
  }
}

// Lines added and removed, a line end being part of its line, whatever the
// lengths: the counts --bless reports for a rewritten stream.
TEST(LineChanges, CountsAddedAndRemovedLines) {
  const std::string many(20000, '\n');
  const struct {
    std::string before, after;
    std::size_t added, removed;
  } rows[] = {
      {"", "", 0, 0},
      {"", "a\nb\n", 2, 0},
      {"a\nb\n", "", 0, 2},
      {"a\nb\nc\n", "a\nB\nc\nd\n", 2, 1},
      {"a\n", "a\r\n", 1, 1},
      {"a\nb", "a\nb\n", 1, 1},
      {"x\ny\nz\n", "y\nz\nx\n", 1, 1},
      {"\xff\n", "\xfe\n", 1, 1},
      {many, many + "x\n", 1, 0},
      {"a\n" + many, "b\n" + many, 1, 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.before.substr(0, 20) + " -> " + row.after.substr(0, 20));
    const LineChanges changes = line_changes(row.before, row.after);
    EXPECT_EQ(changes.added, row.added);
    EXPECT_EQ(changes.removed, row.removed);
  }
}

}  // namespace
}  // namespace golden_live
