#include <gtest/gtest.h>

#include <string>

#include "check/failure.h"
#include "pick_spec/document.h"

namespace golden_live {
namespace {

ToolRun run_with_stdout(std::string stdout_bytes) {
  ToolRun run;
  run.exit_code = 0;
  run.stdout_bytes = std::move(stdout_bytes);
  return run;
}

// Surrounding White_Space, beyond what JSON itself allows, is trimmed first.
TEST(PickSpecDocument, TrimsUnicodeWhiteSpace) {
  const Json document = pick_spec_document(
      run_with_stdout("\xC2\xA0\n\r\n  {\"kind\":\"auto\",\"id\":\"doyle\"}\n\xE3\x80\x80\xC2\x85"),
      "valid JSON on auto");
  EXPECT_TRUE(text_equals(member(document, "id"), "doyle"));
}

// Ill-formed bytes inside a string become U+FFFD instead of failing the parse.
TEST(PickSpecDocument, IllFormedBytesBecomeReplacementCharacters) {
  const Json document =
      pick_spec_document(run_with_stdout("{\"kind\":\"pi\xFF\xC3k\"}\n"), "valid JSON on pick");
  EXPECT_TRUE(text_equals(member(document, "kind"), "pi\xEF\xBF\xBD\xEF\xBF\xBDk"))
      << render(document);
}

// Parse failures carry the case's text, ": " and the reader's error.
TEST(PickSpecDocument, ParseFailureCarriesTheCaseText) {
  const char* bad[] = {"", " \n", "\xEF\xBB\xBF{}", "log\n{}", "{}\n{}", "{\"kind\":"};
  for (const char* stdout_bytes : bad) {
    try {
      pick_spec_document(run_with_stdout(stdout_bytes), "valid JSON on resolve");
      ADD_FAILURE() << "parsed: " << testing::PrintToString(std::string(stdout_bytes));
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.message().rfind("valid JSON on resolve: ", 0), 0u) << failure.message();
      EXPECT_GT(failure.message().size(), std::string("valid JSON on resolve: ").size());
    }
  }
}

// options_array fails with exactly "options array", then the member's
// pointer, unless options is an array.
TEST(OptionsArray, FailsWithItsText) {
  for (const char* document : {R"({})", R"({"options":{}})", R"({"options":null})", R"([[]])"}) {
    try {
      options_array(Json::parse(document));
      ADD_FAILURE() << "accepted " << document;
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.message(), "options array\n  JSON Pointer: /options") << document;
    }
  }
  EXPECT_EQ(options_array(Json::parse(R"({"options":[1,2]})")).value().size(), 2u);
}

// string_or_fail hands back the text of a string and fails on anything else.
TEST(StringOrFail, OnlyStrings) {
  EXPECT_EQ(string_or_fail(Json("3 hours ago"), "description"), "3 hours ago");
  for (const char* value : {"null", "3", "[]", "{}"}) {
    EXPECT_THROW(string_or_fail(Json::parse(value), "description"), Failure) << value;
  }
  // The failure names the value found and where it stands.
  const Json document = Json::parse(R"({"options":[{"description":3}]})");
  try {
    string_or_fail(member(member(document, "options")[0], "description"), "the description");
    ADD_FAILURE() << "accepted a number";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.message(),
              "assertion failed: the description is a JSON string; found Number(3)\n"
              "  JSON Pointer: /options/0/description");
  }
}

}  // namespace
}  // namespace golden_live
