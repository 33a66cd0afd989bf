#include "pick_spec/json_value.h"

#include <gtest/gtest.h>

#include <string>

#include "text/utf8.h"

namespace golden_live {
namespace {

struct ParseRow {
  const char* scenario;
  std::string text;  ///< as handed to the reader: already decoded and trimmed
  bool parses;
};

// Exactly one JSON value parses; anything before, after or instead of it does not.
TEST(ParseOneJsonValue, AcceptsExactlyOneValue) {
  const ParseRow rows[] = {
      {"compact object", R"({"kind":"prompt-new","options":[]})", true},
      {"object over several lines", "{\n  \"kind\": \"auto\",\n  \"id\": \"doyle\"\n}", true},
      {"top-level array", R"([1,2,3])", true},
      {"top-level string", R"("prompt-new")", true},
      {"U+FFFD inside a string", "{\"kind\":\"a\xEF\xBF\xBD\"}", true},
      {"empty text", "", false},
      {"white space only", " \n\t", false},
      {"byte-order mark before the document", "\xEF\xBB\xBF{\"kind\":\"auto\"}", false},
      {"log line before the document", "loading agents...\n{\"kind\":\"auto\"}", false},
      {"log line after the document", "{\"kind\":\"auto\"}\ndone", false},
      {"two documents", R"({"kind":"auto"} {"kind":"pick"})", false},
      {"two documents on two lines", "{}\n{}", false},
      {"truncated document", R"({"kind":"auto")", false},
      {"comment", "/* c */ {}", false},
      {"trailing comma", R"({"a":1,})", false},
  };
  for (const ParseRow& row : rows) {
    const JsonParse parsed = parse_one_json_value(row.text);
    EXPECT_EQ(parsed.value.has_value(), row.parses) << row.scenario << ": " << parsed.error;
    if (!row.parses) {
      // The reader's description says what is wrong and where.
      EXPECT_NE(parsed.error.find("line "), std::string::npos)
          << row.scenario << ": " << parsed.error;
      EXPECT_NE(parsed.error.find("column "), std::string::npos)
          << row.scenario << ": " << parsed.error;
      EXPECT_NE(parsed.error[0], '[') << "internal exception id left in: " << parsed.error;
    } else {
      EXPECT_EQ(parsed.error, "") << row.scenario;
    }
  }
}

struct ExcerptRow {
  const char* scenario;
  std::string text;
  std::string excerpt;  ///< what the error quotes as read last
};

// The reader stops inside a character it cannot use; its excerpt still shows
// that whole character, and the error is valid UTF-8.
TEST(ParseOneJsonValue, ErrorExcerptKeepsWholeCharacters) {
  const ExcerptRow rows[] = {
      {"U+FFFD where a value belongs", "{\"kind\": \xEF\xBF\xBD}",
       "last read: '\"kind\": \xEF\xBF\xBD'"},
      {"U+FFFD first, taken for a byte-order mark", "\xEF\xBF\xBD", "last read: '\xEF\xBF\xBD'"},
      {"a four-byte character after a literal", "[tru\xF0\x9F\x98\x80]",
       "last read: '[tru\xF0\x9F\x98\x80'"},
      {"a two-byte character in a key, then a bad value", "{\"k\xC3\xA9\":\xE2\x82\xAC}",
       "last read: '\"k\xC3\xA9\":\xE2\x82\xAC'"},
  };
  for (const ExcerptRow& row : rows) {
    const JsonParse parsed = parse_one_json_value(row.text);
    ASSERT_FALSE(parsed.value.has_value()) << row.scenario;
    EXPECT_TRUE(is_valid_utf8(parsed.error)) << row.scenario << ": " << parsed.error;
    EXPECT_NE(parsed.error.find(row.excerpt), std::string::npos)
        << row.scenario << ": " << parsed.error;
  }
}

// Text equality holds only for a string with exactly that text.
TEST(TextEquals, OnlyAStringWithExactlyThatText) {
  const struct {
    const char* json;
    bool equals_all_live;
  } rows[] = {
      {R"("all-live")", true},
      {R"("All-live")", false},
      {R"("all_live")", false},
      {R"(" all-live")", false},
      {"null", false},
      {"1", false},
      {R"(["all-live"])", false},
      {R"({"all-live":1})", false},
      {"false", false},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(text_equals(Json::parse(row.json), "all-live"), row.equals_all_live) << row.json;
  }
  EXPECT_FALSE(text_equals(Json(), "")) << "null is not the empty text";
  EXPECT_TRUE(text_equals(Json(""), ""));
}

// The rendering names each value's kind, keeping the document's member order.
TEST(Render, NamesEveryKind) {
  const Json document = Json::parse(
      R"({"kind":"pick","options":[{"label":"doyle","n":2.5}],"flags":[true,false,null,-3],"e":{}})");
  EXPECT_EQ(
      render(document),
      R"(Object {"kind": String("pick"), "options": Array [Object {"label": String("doyle"), )"
      R"("n": Number(2.5)}], "flags": Array [Bool(true), Bool(false), Null, Number(-3)], )"
      R"("e": Object {}})");
  EXPECT_EQ(render(Json::parse(R"("a\"b\n")")), R"(String("a\"b\n"))");
}

}  // namespace
}  // namespace golden_live
