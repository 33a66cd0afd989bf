#include "text/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace golden_live {
namespace {

#define FFFD "\xEF\xBF\xBD"  // U+FFFD as UTF-8

struct LossyRow {
  const char* scenario;
  std::string input;
  std::string decoded;  ///< one U+FFFD per maximal ill-formed subpart
  bool valid;
};

// Explicit lengths: several inputs hold bytes that a plain literal would split.
const LossyRow kLossyRows[] = {
    {"empty", "", "", true},
    {"ASCII with controls", std::string("a\0b\r\n", 5), std::string("a\0b\r\n", 5), true},
    {"two-, three- and four-byte characters", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
     "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", true},
    {"edges of the valid ranges", "\xC2\x80\xED\x9F\xBF\xEE\x80\x80\xF4\x8F\xBF\xBF",
     "\xC2\x80\xED\x9F\xBF\xEE\x80\x80\xF4\x8F\xBF\xBF", true},
    {"a real U+FFFD stays one", FFFD, FFFD, true},
    {"two-byte lead at the end", "a\xC3", "a" FFFD, false},
    {"three-byte sequence cut after two", "\xE2\x82", FFFD, false},
    {"four-byte sequence cut after three, then ASCII",
     "\xF0\x9F\x98"
     "A",
     FFFD "A", false},
    {"valid character right after a cut one", "\xE2\x82\xC3\xA9", FFFD "\xC3\xA9", false},
    {"cut sequence followed by a new lead",
     "\xF1\x80\x80\xE1\x80"
     "b",
     FFFD FFFD "b", false},
    {"surrogate ED A0 80", "\xED\xA0\x80", FFFD FFFD FFFD, false},
    {"last surrogate ED BF BF", "\xED\xBF\xBF", FFFD FFFD FFFD, false},
    {"overlong C0 AF", "\xC0\xAF", FFFD FFFD, false},
    {"overlong C1 BF", "\xC1\xBF", FFFD FFFD, false},
    {"overlong E0 80 AF", "\xE0\x80\xAF", FFFD FFFD FFFD, false},
    {"overlong F0 80 80 AF", "\xF0\x80\x80\xAF", FFFD FFFD FFFD FFFD, false},
    {"above U+10FFFF: F4 90 80 80", "\xF4\x90\x80\x80", FFFD FFFD FFFD FFFD, false},
    {"lead F5 and its continuations", "\xF5\x80\x80\x80", FFFD FFFD FFFD FFFD, false},
    {"lead F7 BF BF BF", "\xF7\xBF\xBF\xBF", FFFD FFFD FFFD FFFD, false},
    {"lone continuation bytes",
     "\x80\xBF"
     "x\x80",
     FFFD FFFD "x" FFFD, false},
    {"FE and FF", "\xFE\xFF", FFFD FFFD, false},
    {"the standard's example of maximal subparts",
     "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
     "a" FFFD FFFD FFFD "b" FFFD "c" FFFD FFFD "d", false},
    {"invalid byte inside a JSON string",
     "{\"k\":\"a\xFF"
     "b\"}",
     "{\"k\":\"a" FFFD "b\"}", false},
};

#undef FFFD

// Each ill-formed sequence becomes U+FFFD per maximal subpart; valid input is unchanged.
TEST(DecodeLossy, ReplacesEachMaximalSubpart) {
  for (const LossyRow& row : kLossyRows) {
    EXPECT_EQ(decode_lossy(row.input), row.decoded) << row.scenario;
  }
}

// The decoded text is always valid, whatever came in.
TEST(DecodeLossy, ResultIsAlwaysValid) {
  for (const LossyRow& row : kLossyRows) {
    EXPECT_TRUE(is_valid_utf8(decode_lossy(row.input))) << row.scenario;
  }
}

// Validity agrees with the table: only inputs that decode to themselves are valid.
TEST(IsValidUtf8, AgreesWithTheTable) {
  for (const LossyRow& row : kLossyRows) {
    EXPECT_EQ(is_valid_utf8(row.input), row.valid) << row.scenario;
  }
}

// Every byte value alone: only ASCII is a complete character by itself.
TEST(IsValidUtf8, SingleBytes) {
  for (int b = 0; b < 256; ++b) {
    const std::string one(1, static_cast<char>(b));
    EXPECT_EQ(is_valid_utf8(one), b < 0x80) << "byte " << b;
    EXPECT_EQ(decode_lossy(one), b < 0x80 ? one : std::string("\xEF\xBF\xBD")) << "byte " << b;
  }
}

struct CutRow {
  const char* scenario;
  std::string bytes;
  std::size_t at;
  std::size_t start;
};

// A cut moves back to the first byte of the character it would split, and
// nowhere else: not over ASCII, not over ill-formed bytes, not past the end.
TEST(CharacterStart, NeverSplitsAWellFormedCharacter) {
  const CutRow rows[] = {
      {"ASCII", "abc", 1, 1},
      {"start of a two-byte character", "a\xC3\xA9", 1, 1},
      {"inside a two-byte character", "a\xC3\xA9", 2, 1},
      {"inside a three-byte character, last byte", "a\xEF\xBF\xBDz", 3, 1},
      {"inside a four-byte character, second byte", "\xF0\x9F\x98\x80", 1, 0},
      {"inside a four-byte character, last byte", "\xF0\x9F\x98\x80", 3, 0},
      {"just after a character", "\xC3\xA9z", 2, 2},
      {"lone continuation bytes", "a\x80\x80", 2, 2},
      {"truncated sequence", "\xE2\x82", 1, 1},
      {"surrogate encoding is ill-formed", "\xED\xA0\x80", 2, 2},
      {"past the end", "ab", 7, 2},
  };
  for (const CutRow& row : rows) {
    EXPECT_EQ(character_start(row.bytes, row.at), row.start) << row.scenario;
  }
}

}  // namespace
}  // namespace golden_live
