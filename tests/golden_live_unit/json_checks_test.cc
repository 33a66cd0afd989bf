/*
 * Pins the failure texts of the JSON checks, which throw a Failure when the values differ. Most
 * cases pass a check as a lambda to failure_of, which runs it and hands back the message for
 * comparison. The texts build up in order: the check's own message, the JSON Pointer of the value
 * looked at, then, for differing objects or arrays, a JSON Patch. Passing checks are covered by
 * expecting no throw.
 */
#include "pick_spec/json_checks.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "check/failure.h"

namespace golden_live {
namespace {

// Runs the check and turns its outcome into text, so that a table can compare it. Only Failure is
// caught; another exception leaves this function and fails the test.
std::string failure_of(const std::function<void()>& check) {
  try {
    check();
  } catch (const Failure& failure) {
    return failure.message();
  }
  // Stands in for a message when the check passed, so a row that expected a failure shows a
  // readable mismatch.
  return "<no failure>";
}

// check_text reports both sides rendered, with the check's own text.
TEST(CheckText, ReportsBothSidesRendered) {
  EXPECT_NO_THROW(check_text(Json("resolve"), "resolve"));
  try {
    // A default Json is null, which is rendered as Null without quotes, while the expected text
    // appears as a String.
    check_text(Json(), "doyle", "auto picks doyle");
    FAIL() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.message(),
              "assertion `left == right` failed: auto picks doyle\n"
              "  left (actual):   Null\n"
              "  right (expected): String(\"doyle\")\n"
              "  JSON Pointer: \"\" (the whole document)");
  }
}

// Every check names the member it looked at after its own message, which
// stays as it was.
TEST(JsonChecks, NameTheMemberAfterTheirOwnMessage) {
  const Json document = Json::parse(
      R"({"kind":"pick","options":[{"label":"doyle","description":"now"},{"label":"Todlando"}]})");
  const JsonAt options = member(document, "options");
  // The lambdas hold options by reference and run in the loop below, while it is still in scope.
  const struct {
    const char* scenario;
    std::function<void()> check;
    std::string message;
  } rows[] = {
      {"text of an option", [&] { check_text(member(options[1], "label"), "todlando"); },
       "assertion `left == right` failed\n  left (actual):   String(\"Todlando\")\n"
       "  right (expected): String(\"todlando\")\n  JSON Pointer: /options/1/label"},
      {"missing member",
       [&] { check_text(member(options[1], "description"), "x", "its own text"); },
       "assertion `left == right` failed: its own text\n  left (actual):   Null\n"
       "  right (expected): String(\"x\")\n  JSON Pointer: /options/1/description"},
      {"length", [&] { check_length(options, 3, "top-3"); },
       "assertion `left == right` failed: top-3\n  left (actual):   2\n"
       "  right (expected): 3\n  JSON Pointer: /options"},
      {"condition",
       [&] { check_member(member(options[0], "description"), false, "description: now"); },
       "description: now\n  JSON Pointer: /options/0/description"},
  };
  for (const auto& row : rows) {
    // A mismatch doesn't end the loop, so the remaining rows still run; the scenario tells which
    // one failed.
    EXPECT_EQ(failure_of(row.check), row.message) << row.scenario;
  }
  EXPECT_NO_THROW(check_text(member(options[0], "label"), "doyle"));
  EXPECT_NO_THROW(check_length(options, 2));
  // The condition holds, so the message goes nowhere.
  EXPECT_NO_THROW(check_member(options, true, "unused"));
}

// A whole-document mismatch ends with the JSON Patch from actual to
// expected, its paths from the document's root.
TEST(CheckJsonEq, WholeDocumentMismatchShowsThePatch) {
  // Two differences, the label's capital letter and the extra member x, which give one replace and
  // one remove operation.
  const Json actual = Json::parse(R"({"kind":"pick","options":[{"label":"Todlando"}],"x":1})");
  const Json expected = Json::parse(R"({"kind":"pick","options":[{"label":"todlando"}]})");
  EXPECT_EQ(failure_of([&] { check_json_eq(actual, expected, "the document"); }),
            "assertion `left == right` failed: the document\n"
            "  left (actual):   " +
                render(actual) +
                "\n"
                "  right (expected): " +
                render(expected) +
                "\n"
                "  JSON Pointer: \"\" (the whole document)\n"
                "  JSON Patch from actual to expected:\n"
                "    {\"op\":\"replace\",\"path\":\"/options/0/label\",\"value\":\"todlando\"}\n"
                "    {\"op\":\"remove\",\"path\":\"/x\"}");
  // Part of a document: the patch's paths still start at the root.
  const std::string part = failure_of(
      [&] { check_json_eq(member(actual, "options"), member(expected, "options").value()); });
  // Looks for a fragment only. The path is /options/0/label although the check was given just the
  // options array; a path relative to that array would be /0/label.
  EXPECT_NE(part.find("\n  JSON Pointer: /options\n  JSON Patch from actual to expected:\n"
                      "    {\"op\":\"replace\",\"path\":\"/options/0/label\""),
            std::string::npos)
      << part;
  // Scalars need no patch: the two values say it all.
  const std::string scalar = failure_of([&] { check_json_eq(member(actual, "x"), Json(2)); });
  // Here 1 is compared with 2, so the failure has no patch section.
  EXPECT_EQ(scalar.find("JSON Patch"), std::string::npos) << scalar;
  // The same members in another order count as equal.
  EXPECT_NO_THROW(
      check_json_eq(expected, Json::parse(R"({"options":[{"label":"todlando"}],"kind":"pick"})")));
}

// A long patch shows its first operations and says how many were left out.
TEST(CheckJsonEq, LongPatchIsCut) {
  // All 50 elements differ, giving 50 operations. The first 20 are shown, paths /0 to /19, and the
  // other 30 are only counted.
  Json actual = Json::array(), expected = Json::array();
  for (int i = 0; i < 50; ++i) {
    actual.push_back(i);
    expected.push_back(i + 1000);
  }
  const std::string message = failure_of([&] { check_json_eq(actual, expected); });
  EXPECT_NE(message.find("\"path\":\"/19\""), std::string::npos) << message;
  // The closing quote is part of the search, so the path has to match in full.
  EXPECT_EQ(message.find("\"path\":\"/20\""), std::string::npos) << message;
  EXPECT_NE(message.find("\n    \xE2\x80\xA6 30 more operations left out"), std::string::npos)
      << message;
}

}  // namespace
}  // namespace golden_live
