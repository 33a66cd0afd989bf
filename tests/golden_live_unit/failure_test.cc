#include "harness/failure.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>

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

}  // namespace
}  // namespace golden_live::harness
