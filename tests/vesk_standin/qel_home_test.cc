#include "vesk/qel_home.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

// QEL_HOME wins, then HOME, then USERPROFILE; empty values count as unset.
TEST(QelHome, ResolvesInOrderOfPrecedence) {
  struct Case {
    HomeVariables vars;
    const char* expected;
  };
  for (const auto& c :
       {Case{{"/q", "/h", "/u"}, "/q"}, Case{{std::nullopt, "/h", "/u"}, "/h/.qel"},
        Case{{"", "/h", "/u"}, "/h/.qel"}, Case{{std::nullopt, std::nullopt, "/u"}, "/u/.qel"},
        Case{{std::nullopt, "", "/u"}, "/u/.qel"}}) {
    SCOPED_TRACE(c.expected);
    const auto home = resolve_qel_home(c.vars);
    ASSERT_TRUE(home.ok()) << home.error();
    EXPECT_EQ(*home, std::filesystem::path(c.expected));
  }
}

// With no home variable at all the tool says which variables it looked for.
TEST(QelHome, FailsWithoutAnyHome) {
  const auto home = resolve_qel_home({std::nullopt, "", std::nullopt});
  ASSERT_FALSE(home.ok());
  EXPECT_NE(home.error().find("QEL_HOME"), std::string::npos);
}

// Files sit where other tools expect them.
TEST(QelHome, LayoutPlacesFilesPerAgent) {
  const QelLayout layout("/q");
  const auto id = *AgentId::parse("doyle");
  EXPECT_EQ(layout.context_file(id),
            std::filesystem::path("/q/psyches/tracked/agents/doyle/live_context.md"));
  EXPECT_EQ(layout.instance_dir(id), std::filesystem::path("/q/veskery/doyle"));
}

}  // namespace
}  // namespace vesk
