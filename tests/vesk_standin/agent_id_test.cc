#include "vesk/agent_id.h"

#include <gtest/gtest.h>

#include <string>

namespace vesk {
namespace {

// Plain ids are accepted unchanged; everything that could name another path is refused.
TEST(AgentId, AcceptsOnlyPlainIds) {
  struct Case {
    std::string text;
    bool plain;
  };
  for (const auto& c :
       {Case{"doyle", true}, Case{"repo-bug-handler", true}, Case{"A_b.c-9", true},
        Case{"...", true}, Case{".hidden", true}, Case{std::string(128, 'a'), true},
        Case{"", false}, Case{".", false}, Case{"..", false}, Case{"../etc/passwd", false},
        Case{"a/b", false}, Case{"a\\b", false}, Case{"C:", false}, Case{"with space", false},
        Case{"caf\xc3\xa9", false}, Case{std::string("a\0b", 3), false}, Case{"tab\t", false},
        Case{std::string(129, 'a'), false}}) {
    SCOPED_TRACE(c.text);
    const auto id = AgentId::parse(c.text);
    EXPECT_EQ(id.has_value(), c.plain);
    EXPECT_EQ(!AgentId::problem(c.text).has_value(), c.plain);
    if (id) {
      EXPECT_EQ(id->str(), c.text);
    }
  }
}

// Messages show printable ASCII as is and escape every other byte, backslash included.
TEST(AgentId, PrintableEscapesNonPrintableBytes) {
  EXPECT_EQ(printable("../etc/passwd"), "../etc/passwd");
  EXPECT_EQ(printable("a\x1b[0m"), "a\\x1b[0m");
  EXPECT_EQ(printable("caf\xc3\xa9"), "caf\\xc3\\xa9");
  EXPECT_EQ(printable("a\\b\n"), "a\\x5cb\\x0a");
}

}  // namespace
}  // namespace vesk
