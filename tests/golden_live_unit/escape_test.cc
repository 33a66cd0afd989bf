#include "text/escape.h"

#include <gtest/gtest.h>

#include <string>

namespace golden_live {
namespace {

struct EscapeRow {
  const char* scenario;
  std::string input;
  std::string quoted;
};

// quoted_text: the form in which a whole stdout is quoted in a failure.
TEST(QuotedText, EscapesQuotesBackslashesAndControls) {
  // Controls are judged by code point, not by byte: C2 85 decodes to U+0085 and is escaped, while
  // C2 A0 is U+00A0, just past the C1 range, and stands. The explicit length 5 keeps the text
  // after the NUL.
  const EscapeRow rows[] = {
      {"empty", "", R"("")"},
      {"double quote and backslash", R"(say "a\b")", R"("say \"a\\b\"")"},
      {"line ends", "log line\r\n{}\n", R"("log line\r\n{}\n")"},
      {"tab and NUL", std::string("a\tb\0c", 5), R"("a\tb\0c")"},
      {"other C0 controls and DEL", "\x1b[0m\x7f", R"("\u{1b}[0m\u{7f}")"},
      {"C1 control NEL", "a\xC2\x85z", R"("a\u{85}z")"},
      {"non-ASCII text and U+FFFD stand as they are", "\xC3\xA9\xE2\x80\x94\xEF\xBF\xBD",
       "\"\xC3\xA9\xE2\x80\x94\xEF\xBF\xBD\""},
      {"no-break space stands as it is", "\xC2\xA0", "\"\xC2\xA0\""},
  };
  for (const EscapeRow& row : rows) EXPECT_EQ(quoted_text(row.input), row.quoted) << row.scenario;
}

// shown_on_console: a message the console shows, never obeys: line feeds,
// tabs and printable text stand, every other control is escaped.
TEST(ShownOnConsole, EscapesControlsButLineFeedsAndTabs) {
  // Some literals are split because a hex escape takes in every hex digit that follows: `\x07c`
  // would be one escape, not a bell and a `c`.
  const EscapeRow rows[] = {
      {"plain lines and tabs", "a\tb\nc \"quoted\" \\ path\n", "a\tb\nc \"quoted\" \\ path\n"},
      {"colour and cursor movement", "\x1b[31mred\x1b[2K\x1b[1A",
       R"(\u{1b}[31mred\u{1b}[2K\u{1b}[1A)"},
      {"carriage return over a line", "ok\rFAILED", R"(ok\rFAILED)"},
      {"NUL, bell, DEL",
       std::string("a\0b\x07"
                   "c\x7f",
                   6),
       R"(a\0b\u{7}c\u{7f})"},
      {"C1 control sequence introducer",
       "x\xC2\x9B"
       "2Jy",
       R"(x\u{9b}2Jy)"},
      {"non-ASCII text stands", "\xC3\xA9\xE2\x80\x94\xEF\xBF\xBD",
       "\xC3\xA9\xE2\x80\x94\xEF\xBF\xBD"},
  };
  for (const EscapeRow& row : rows) {
    EXPECT_EQ(shown_on_console(row.input), row.quoted) << row.scenario;
  }
}

// quoted_bytes: ill-formed bytes are spelled out, well-formed ones kept.
TEST(QuotedBytes, SpellsOutIllFormedBytes) {
  const EscapeRow rows[] = {
      {"invalid lead bytes", "\xFF\xFE", R"("\xff\xfe")"},
      {"sequence cut at the end", "ok\xE2\x82", R"("ok\xe2\x82")"},
      {"surrogate", "\xED\xA0\x80", R"("\xed\xa0\x80")"},
      {"valid characters kept", "\xC3\xA9\xF0\x9F\x98\x80", "\"\xC3\xA9\xF0\x9F\x98\x80\""},
      {"controls escaped as in text", "\r\n\"", R"("\r\n\"")"},
      {"C1 control escaped as in text", "\xC2\x9B", R"("\u{9b}")"},
  };
  for (const EscapeRow& row : rows) EXPECT_EQ(quoted_bytes(row.input), row.quoted) << row.scenario;
}

// shown_on_one_line: a line naming a file and what it read there stays one
// line, obeys nothing and holds UTF-8 alone.
TEST(ShownOnOneLine, EscapesEveryControlAndIllFormedByte) {
  const EscapeRow rows[] = {
      {"quotes, backslashes and text stand", "'a' = \"b\\c\" \xC3\xA9", "'a' = \"b\\c\" \xC3\xA9"},
      {"line feed and tab", "a\nb\tc", R"(a\nb\tc)"},
      {"terminal controls", "\x1b[2J\r\x7f\xC2\x9B", R"(\u{1b}[2J\r\u{7f}\u{9b})"},
      {"ill-formed bytes", "bad\xFF\xE2\x82", R"(bad\xff\xe2\x82)"},
  };
  for (const EscapeRow& row : rows) {
    EXPECT_EQ(shown_on_one_line(row.input), row.quoted) << row.scenario;
  }
}

}  // namespace
}  // namespace golden_live
