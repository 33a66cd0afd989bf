#include "golden/exit_code_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "text/white_space.h"

namespace golden_live {
namespace {

// An `.exitcode` file's content is trimmed of White_Space, then parsed.
common::Expected<std::int32_t> parse_file_content(const std::string& content) {
  return parse_exit_code(trim_white_space(content));
}

struct Accepted {
  std::string content;
  std::int32_t value;
};

// Signs, leading zeros, surrounding white space and the range's ends parse.
TEST(ParseExitCode, AcceptsDecimalIntegers) {
  const Accepted rows[] = {
      {"0", 0},
      {"1\n", 1},
      {"1\r\n", 1},
      {" -1 ", -1},
      {"+2", 2},
      {"007", 7},
      {"-0", 0},
      {"\t\xC2\xA0"
       "3\xE3\x80\x80",
       3},
      {"2147483647", std::numeric_limits<std::int32_t>::max()},
      {"-2147483648", std::numeric_limits<std::int32_t>::min()},
      {"+0002147483647", std::numeric_limits<std::int32_t>::max()},
  };
  for (const Accepted& row : rows) {
    const auto parsed = parse_file_content(row.content);
    ASSERT_TRUE(parsed.ok()) << testing::PrintToString(row.content) << ": " << parsed.error();
    EXPECT_EQ(*parsed, row.value) << testing::PrintToString(row.content);
  }
}

struct Rejected {
  std::string content;
  const char* says;  ///< what the description must name
};

// Everything else is refused with a description that says what is wrong.
TEST(ParseExitCode, RejectsWithTheReason) {
  const Rejected rows[] = {
      {"", "empty"},
      {" \r\n\t", "empty"},
      {"+", "invalid digit"},
      {"-", "invalid digit"},
      {"1 2", "invalid digit"},
      {"0x1", "invalid digit"},
      {"--1", "invalid digit"},
      {"+-1", "invalid digit"},
      {"1.0", "invalid digit"},
      {"\xEF\xBB\xBF"
       "1",
       "invalid digit"},
      {"1\xEF\xBB\xBF", "invalid digit"},
      {"\xD9\xA1", "invalid digit"},  // ARABIC-INDIC DIGIT ONE
      {"2147483648", "too large"},
      {"+99999999999999999999999999", "too large"},
      {"-2147483649", "too small"},
      {"-99999999999999999999999999", "too small"},
  };
  for (const Rejected& row : rows) {
    const auto parsed = parse_file_content(row.content);
    ASSERT_FALSE(parsed.ok()) << testing::PrintToString(row.content) << " parsed as " << *parsed;
    EXPECT_NE(parsed.error().find(row.says), std::string::npos)
        << testing::PrintToString(row.content) << " gave " << parsed.error();
  }
}

// A rewritten .exitcode file differs from the old one in its number alone:
// the white space around it stays, CR LF included; without a format to keep
// the file gets the project's usual "<n>\n". What is written reads back.
TEST(ExitCodeText, KeepsTheFormatAroundTheNumber) {
  const struct {
    std::int32_t value;
    std::string old_text;
    std::string new_text;
  } rows[] = {
      {1, "0\n", "1\n"},
      {2, "0", "2"},
      {-1, "0\r\n", "-1\r\n"},
      {12, "  7 \t\n\n", "  12 \t\n\n"},
      {3, "\xC2\xA0+07\xE2\x80\xA8",
       "\xC2\xA0"
       "3\xE2\x80\xA8"},
      {0, "zero\n", "0\n"},  // not a number: its place is still clear
      {5, "1 2\r\n", "5\r\n"},
      {2147483647, "0\n", "2147483647\n"},
      {-2147483647 - 1, "0\n", "-2147483648\n"},
      {4, "", "4\n"},  // nothing to keep
      {4, "\n\n", "4\n"},
      {4,
       "\xFF"
       "1\n",
       "4\n"},  // not UTF-8
  };
  for (const auto& row : rows) {
    const std::string written = exit_code_text(row.value, row.old_text);
    EXPECT_EQ(written, row.new_text) << testing::PrintToString(row.old_text);
    const auto parsed = parse_file_content(written);
    ASSERT_TRUE(parsed.ok()) << testing::PrintToString(written) << ": " << parsed.error();
    EXPECT_EQ(*parsed, row.value);
  }
}

}  // namespace
}  // namespace golden_live
