#include "check/failure.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace golden_live::harness {
namespace {

template <typename Check>
std::string failure_of(Check check) {
  try {
    check();
  } catch (const Failure& failure) {
    return failure.message();
  }
  return "<no failure>";
}

// check_eq compiles for two integers or two byte strings, and for nothing
// else: a comparison it could only report badly is refused at compile time.
template <typename Actual, typename Expected>
concept CheckEqAccepts = requires(const Actual& actual, const Expected& expected) {
  check_eq(actual, expected);
};
static_assert(CheckEqAccepts<std::int32_t, int>);
static_assert(CheckEqAccepts<std::size_t, std::size_t>);
static_assert(CheckEqAccepts<std::string, const char*>);
static_assert(CheckEqAccepts<std::string_view, std::string>);
static_assert(!CheckEqAccepts<std::string, int>);
static_assert(!CheckEqAccepts<int, const char*>);
static_assert(!CheckEqAccepts<std::vector<int>, std::vector<int>>);
static_assert(!CheckEqAccepts<double, double>);

// The whole layout of a byte-string mismatch: own text, both sides quoted
// with their lengths, and where they first differ.
TEST(CheckEq, ByteStringReportLayout) {
  const std::string message =
      failure_of([] { check_eq(std::string("list\n"), std::string("list"), "list_empty stdout"); });
  EXPECT_EQ(message,
            "assertion `left == right` failed: list_empty stdout\n"
            "  left (actual):   \"list\\n\" (5 bytes)\n"
            "  right (expected): \"list\" (4 bytes)\n"
            "  first difference at byte 4: left 0x0a, right end");
}

struct MismatchRow {
  const char* scenario;
  std::string actual;
  std::string expected;
  std::string shows_left;
  std::string shows_right;
  std::string note;
};

// What makes invisible differences visible: CR, missing line end, invalid bytes.
TEST(CheckEq, ByteStringMismatchesAreVisible) {
  const MismatchRow rows[] = {
      {"stray CR", "a\r\nb", "a\nb", R"("a\r\nb" (4 bytes))", R"("a\nb" (3 bytes))",
       "first difference at byte 1: left 0x0d, right 0x0a"},
      {"expected is longer", "", "x", R"("" (0 bytes))", R"("x" (1 byte))",
       "first difference at byte 0: left end, right 0x78"},
      {"invalid bytes", "ok\xFF\xFE", "ok\xEF\xBF\xBD", R"("ok\xff\xfe" (4 bytes))",
       "\"ok\xEF\xBF\xBD\" (5 bytes)", "first difference at byte 2: left 0xff, right 0xef"},
      {"NUL inside", std::string("a\0b", 3), "ab", R"("a\0b" (3 bytes))", R"("ab" (2 bytes))",
       "first difference at byte 1: left 0x00, right 0x62"},
  };
  for (const MismatchRow& row : rows) {
    const std::string message = failure_of([&] { check_eq(row.actual, row.expected); });
    EXPECT_NE(message.find("left (actual):   " + row.shows_left + "\n"), std::string::npos)
        << row.scenario << ":\n"
        << message;
    EXPECT_NE(message.find("right (expected): " + row.shows_right + "\n"), std::string::npos)
        << row.scenario << ":\n"
        << message;
    EXPECT_NE(message.find(row.note), std::string::npos) << row.scenario << ":\n" << message;
  }
}

// Integers show as plain numbers; a check without its own text has no ": " part.
TEST(CheckEq, IntegerReport) {
  EXPECT_EQ(failure_of([] { check_eq(std::int32_t{-1}, 0); }),
            "assertion `left == right` failed\n"
            "  left (actual):   -1\n"
            "  right (expected): 0");
  const std::string with_text = failure_of(
      [] { check_eq(std::size_t{4}, std::size_t{3}, "prompt-new surfaces top-3 starters"); });
  EXPECT_EQ(
      with_text.rfind("assertion `left == right` failed: prompt-new surfaces top-3 starters\n", 0),
      0u)
      << with_text;
}

// Equal values pass without a failure, for both kinds.
TEST(CheckEq, EqualValuesPass) {
  EXPECT_NO_THROW(check_eq(std::string("a\r\n"), "a\r\n"));
  EXPECT_NO_THROW(check_eq(2, 2L, "two"));
}

// check fails with exactly its text, and only when the condition is false.
TEST(Check, FailsWithItsOwnText) {
  EXPECT_EQ(failure_of([] { check(false, "list_empty stderr should contain the hint, got: x"); }),
            "list_empty stderr should contain the hint, got: x");
  EXPECT_NO_THROW(check(true, "unused"));
}

// A long byte string shows its first KiB and the window around the first
// Lines added after a case's message leave its words as they are: no empty
// line after a message that ends its last line, one line end otherwise.
TEST(WithLinesAfter, KeepsTheMessageAndAddsNoEmptyLine) {
  const struct {
    std::string message, lines, expected;
  } rows[] = {
      {"got: hint\n", "\n  required text: \"x\"", "got: hint\n  required text: \"x\""},
      {"got: ", "\n  required text: \"x\"", "got: \n  required text: \"x\""},
      {"", "\n  a", "\n  a"},
      {"got: a\n\n", "\n  b", "got: a\n\n  b"},
      {"text", "", "text"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(with_lines_after(row.message, row.lines), row.expected) << row.message;
  }
}

// A failure raised through fail_check carries the check's name beside its message.
TEST(FailCheck, NamesTheCheck) {
  try {
    fail_check("golden stdout", "assertion");
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.check(), "golden stdout");
    EXPECT_EQ(failure.message(), "assertion");
    return;
  }
  ADD_FAILURE() << "no failure";
}

// difference; both lengths, the offset and what was left out stay exact.
TEST(CheckEq, LongByteStringsShowHeadAndWindow) {
  std::string actual(1 << 20, 'a');
  std::string expected = actual;
  actual[600000] = 'X';
  const std::string message = failure_of([&] { check_eq(actual, expected, "stdout"); });

  const std::string head = std::string(1024, 'a');
  EXPECT_NE(message.find("  left (actual):   \"" + head +
                         "\"... [1047552 bytes left out] (1048576 bytes)\n"),
            std::string::npos)
      << message.substr(0, 300);
  EXPECT_NE(message.find("  right (expected): \"" + head +
                         "\"... [1047552 bytes left out] (1048576 bytes)\n"),
            std::string::npos);
  EXPECT_NE(message.find("  first difference at byte 600000: left 0x58, right 0x61\n"),
            std::string::npos);
  EXPECT_NE(message.find("  left at bytes 599488..600512: \"" + std::string(512, 'a') + "X" +
                         std::string(511, 'a') + "\"\n"),
            std::string::npos);
  EXPECT_NE(message.find("  right at bytes 599488..600512: \"" + std::string(1024, 'a') + "\""),
            std::string::npos);
  EXPECT_LT(message.size(), 6000u);
}

struct BoundRow {
  const char* scenario;
  std::string actual;
  std::string expected;
  std::vector<std::string> shows;   ///< fragments the message holds
  std::vector<std::string> hidden;  ///< fragments it must not hold
};

std::string escaped_nuls(std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += "\\0";
  return out;
}

// Where the window goes, and when there is none; cuts never split a character.
TEST(CheckEq, LongByteStringBounds) {
  const std::string euro = "\xE2\x82\xAC";  // three bytes
  std::string euros;
  while (euros.size() < 9000) euros += euro;
  const BoundRow rows[] = {
      {"up to 4 KiB is shown whole",
       std::string(4096, 'x'),
       std::string(4095, 'x'),
       {"\"" + std::string(4096, 'x') + "\" (4096 bytes)", "at byte 4095: left 0x78, right end"},
       {"left out", "left at bytes"}},
      {"difference inside the head needs no window",
       "ab" + std::string(9000, 'z'),
       "aB" + std::string(9000, 'z'),
       {"first difference at byte 1: left 0x62, right 0x42", "[7978 bytes left out] (9002 bytes)"},
       {" at bytes "}},
      {"a difference that the head shows needs no window",
       "ok\n" + std::string(10000, '\0'),
       "ok\n",
       {"\"ok\\n" + escaped_nuls(1021) + "\"... [8979 bytes left out] (10003 bytes)",
        "first difference at byte 3: left 0x00, right end"},
       {" at bytes "}},
      {"a side that ended before the difference shows its end",
       std::string(5000, 'q'),
       std::string(6000, 'q'),
       {"first difference at byte 5000: left end, right 0x71",
        "  left at bytes 4488..5000: \"" + std::string(512, 'q') + "\"",
        "  right at bytes 4488..5512: \""},
       {}},
      {"no character is split by the head or the window",
       euros,
       euros + "!",
       {"first difference at byte 9000: left end, right 0x21",
        "\"" + euros.substr(0, 1023) + "\"...",
        "left at bytes 8487..9000: \"" + euros.substr(8487) + "\""},
       {}},
  };
  for (const BoundRow& row : rows) {
    const std::string message = failure_of([&] { check_eq(row.actual, row.expected); });
    for (const std::string& fragment : row.shows) {
      EXPECT_NE(message.find(fragment), std::string::npos)
          << row.scenario << ": missing " << fragment.substr(0, 200) << "\nin:\n"
          << message.substr(0, 3000);
    }
    for (const std::string& fragment : row.hidden) {
      EXPECT_EQ(message.find(fragment), std::string::npos) << row.scenario << ": " << fragment;
    }
  }
}

}  // namespace
}  // namespace golden_live::harness
