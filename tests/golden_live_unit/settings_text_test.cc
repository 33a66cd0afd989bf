/*
 * Pins settings_text byte for byte: a table pairs each tool path with the whole text expected for
 * it, and one loop compares the two, so a change to the layout of that text touches all the rows.
 */
#include <gtest/gtest.h>

#include <string>

#include "sandbox/sandbox_home.h"

namespace golden_live {
namespace {

struct SettingsRow {
  const char* scenario;
  std::string tool;
  std::string text;
};

// The tool path goes in twice, backslashes turned into slashes, nothing escaped,
// one space before "live" and no line end.
TEST(SettingsText, ComposesTheFivePieces) {
  // The non-ASCII row uses ordinary literals because raw strings leave \x escapes undecoded. A hex
  // escape runs on through any hex digits after it; here "j" and the space end it.
  const SettingsRow rows[] = {
      {"plain path", "/work/target/debug/vesk",
       R"({"env":{"VESK":"/work/target/debug/vesk","LIVE":"/work/target/debug/vesk live"},"hooks":{}})"},
      {"backslashes", R"(C:\proj\target\debug\vesk.exe)",
       R"({"env":{"VESK":"C:/proj/target/debug/vesk.exe","LIVE":"C:/proj/target/debug/vesk.exe live"},"hooks":{}})"},
      {"double quote unescaped", R"(/tmp/a"b/vesk)",
       R"({"env":{"VESK":"/tmp/a"b/vesk","LIVE":"/tmp/a"b/vesk live"},"hooks":{}})"},
      {"spaces and non-ASCII", "/tmp/d\xC3\xA9j\xC3\xA0 vu/vesk",
       "{\"env\":{\"VESK\":\"/tmp/d\xC3\xA9j\xC3\xA0 vu/vesk\",\"LIVE\":\"/tmp/d\xC3\xA9j\xC3\xA0 "
       "vu/vesk live\"},\"hooks\":{}}"},
      {"empty path", "", R"({"env":{"VESK":"","LIVE":" live"},"hooks":{}})"},
  };
  for (const SettingsRow& row : rows) {
    // EXPECT rather than ASSERT, so one failing row does not hide the rows after it.
    EXPECT_EQ(settings_text(row.tool), row.text) << row.scenario;
  }
}

}  // namespace
}  // namespace golden_live
