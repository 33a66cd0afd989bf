#include "pick_spec/json_at.h"

#include <gtest/gtest.h>

#include <string>

namespace golden_live {
namespace {

// Member lookup never fails: a missing member or a non-object gives null.
TEST(Member, MissingOrNotAnObjectIsNull) {
  const Json document = Json::parse(R"({"kind":"auto","id":null,"options":[{"label":"x"}]})");
  EXPECT_TRUE(text_equals(member(document, "kind"), "auto"));
  EXPECT_TRUE(member(document, "id").value().is_null());
  EXPECT_TRUE(member(document, "missing").value().is_null());
  EXPECT_TRUE(member(document, "options").value().is_array());
  EXPECT_TRUE(member(member(document, "options"), "label").value().is_null())
      << "array is no object";
  for (const char* not_object : {R"([{"kind":"auto"}])", R"("kind")", "null", "7", "true"}) {
    EXPECT_TRUE(member(Json::parse(not_object), "kind").value().is_null()) << not_object;
  }
}

// Presence tells a member whose value is null from a missing one.
TEST(Member, PresenceSeesNullMembers) {
  const Json document = Json::parse(R"({"body_addendum":null,"options":[{}]})");
  EXPECT_TRUE(member(document, "body_addendum").present());
  EXPECT_FALSE(member(document, "missing").present());
  EXPECT_TRUE(member(document, "options")[0].present());
  EXPECT_FALSE(member(document, "options")[1].present()) << "past the end";
  EXPECT_FALSE(member(member(document, "options")[0], "body_addendum").present());
  EXPECT_TRUE(member(document, "options")[1].value().is_null());
}

// Each step appends to the pointer, whether or not the member exists; keys
// holding '/' or '~' are escaped as RFC 6901 says.
TEST(JsonPointer, FollowsEveryStep) {
  const Json document = Json::parse(R"({"options":[{"label":"a"},{"label":"b"}],"a/b":{"m~n":1}})");
  const struct {
    JsonAt at;
    std::string pointer;
  } rows[] = {
      {document, ""},
      {member(document, "options"), "/options"},
      {member(member(document, "options")[1], "label"), "/options/1/label"},
      {member(member(document, "options")[7], "label"), "/options/7/label"},
      {member(member(document, "kind"), "deeper"), "/kind/deeper"},
      {member(member(document, "a/b"), "m~n"), "/a~1b/m~0n"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(row.at.pointer().to_string(), row.pointer);
    EXPECT_EQ(pointer_line(row.at),
              "\n  JSON Pointer: " +
                  (row.pointer.empty() ? std::string("\"\" (the whole document)") : row.pointer));
  }
  EXPECT_TRUE(text_equals(member(member(document, "options")[1], "label"), "b"));
  EXPECT_EQ(member(member(document, "a/b"), "m~n").value(), Json(1));
}

}  // namespace
}  // namespace golden_live
