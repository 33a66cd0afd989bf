#include "text/white_space.h"

#include <gtest/gtest.h>

#include <string>

namespace golden_live {
namespace {

// The 25 code points with the White_Space property, as UTF-8.
const char* const kWhiteSpace[] = {
    "\t",           "\n",           "\v",           "\f",           "\r",           " ",
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
    "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
    "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",
    "\xE3\x80\x80",
};

// Look-alikes that are not White_Space: BOM, zero-width space, Mongolian vowel
// separator, word joiner, and the ASCII separators 1C..1F.
const char* const kNotWhiteSpace[] = {
    "\xEF\xBB\xBF", "\xE2\x80\x8B", "\xE1\xA0\x8E", "\xE2\x81\xA0", "\x1C", "\x1D", "\x1E", "\x1F",
};

// Each White_Space character is trimmed from both ends, alone and in runs.
TEST(TrimWhiteSpace, TrimsEveryWhiteSpaceCharacterFromBothEnds) {
  for (const char* ws : kWhiteSpace) {
    const std::string text = std::string(ws) + ws + "x" + ws + "y" + ws + ws;
    EXPECT_EQ(trim_white_space(text), std::string("x") + ws + "y")
        << "white space " << testing::PrintToString(std::string(ws));
  }
}

// Characters that only look blank are kept at either end.
TEST(TrimWhiteSpace, KeepsLookAlikes) {
  for (const char* other : kNotWhiteSpace) {
    const std::string text = std::string(" ") + other + "1" + other + "\n";
    EXPECT_EQ(trim_white_space(text), std::string(other) + "1" + other)
        << "character " << testing::PrintToString(std::string(other));
  }
}

// Text made only of white space, and empty text, trim to nothing.
TEST(TrimWhiteSpace, AllWhiteTextBecomesEmpty) {
  std::string all;
  for (const char* ws : kWhiteSpace) all += ws;
  EXPECT_EQ(trim_white_space(all), "");
  EXPECT_EQ(trim_white_space(""), "");
}

// A multi-byte character that is not white space is not cut when its last
// byte equals a white-space byte elsewhere (U+2020 ends in A0 like U+00A0).
TEST(TrimWhiteSpace, KeepsMultiByteNeighboursWhole) {
  EXPECT_EQ(trim_white_space("\xE2\x80\xA0\xC2\xA0"), "\xE2\x80\xA0");
  EXPECT_EQ(trim_white_space("\xC2\x85\xF0\x9F\x98\x80\xC2\x85"), "\xF0\x9F\x98\x80");
}

// The property test agrees with the list, and says no to look-alikes.
TEST(IsWhiteSpace, ExactlyTheTwentyFiveCodePoints) {
  int count = 0;
  for (char32_t c = 0; c < 0x3100; ++c) count += is_white_space(c) ? 1 : 0;
  EXPECT_EQ(count, 25);
  EXPECT_FALSE(is_white_space(0xFEFF));
  EXPECT_FALSE(is_white_space(0x200B));
  EXPECT_FALSE(is_white_space(0x180E));
}

}  // namespace
}  // namespace golden_live
