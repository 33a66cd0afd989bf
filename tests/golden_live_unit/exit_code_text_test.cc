#include "golden/exit_code_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "text/white_space.h"

namespace golden_live {
namespace {

// An `.exitcode` file's content is trimmed of White_Space, then parsed.
std::variant<std::int32_t, ExitCodeParseError> parse_file_content(const std::string& content) {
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
    ASSERT_TRUE(std::holds_alternative<std::int32_t>(parsed))
        << testing::PrintToString(row.content) << ": "
        << std::get<ExitCodeParseError>(parsed).description;
    EXPECT_EQ(std::get<std::int32_t>(parsed), row.value) << testing::PrintToString(row.content);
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
    ASSERT_TRUE(std::holds_alternative<ExitCodeParseError>(parsed))
        << testing::PrintToString(row.content) << " parsed as " << std::get<std::int32_t>(parsed);
    EXPECT_NE(std::get<ExitCodeParseError>(parsed).description.find(row.says), std::string::npos)
        << testing::PrintToString(row.content) << " gave "
        << std::get<ExitCodeParseError>(parsed).description;
  }
}

}  // namespace
}  // namespace golden_live
