#include "text/shell_words.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace golden_live {
namespace {

using Words = std::vector<std::string>;

// A --debugger or --tracer command as a shell would split it, and nothing
// that a shell would expand.
TEST(ShellWords, SplitsAsAShellDoesWithoutExpanding) {
  const std::vector<std::pair<std::string, Words>> table = {
      {"gdb --args", {"gdb", "--args"}},
      {"  strace\t-f  -o /tmp/t  ", {"strace", "-f", "-o", "/tmp/t"}},
      {"gdb -ex 'quit $_exitcode' --args", {"gdb", "-ex", "quit $_exitcode", "--args"}},
      {R"(valgrind "--log-file=a b" x)", {"valgrind", "--log-file=a b", "x"}},
      {R"(a"b"'c'd)", {"abcd"}},
      {R"(say "\"\\\$ \n")", {"say", R"("\$ \n)"}},
      {R"(a\ b \'c)", {"a b", "'c"}},
      {"ls $HOME ~ *", {"ls", "$HOME", "~", "*"}},
      {"''", {""}},
      {"", {}},
      {"   ", {}},
  };
  for (const auto& [text, words] : table) {
    EXPECT_EQ(shell_words(text), std::optional<Words>(words)) << text;
  }
}

// An unclosed quote or a last backslash is no command at all.
TEST(ShellWords, RefusesWhatAShellWouldWaitForMoreOf) {
  for (const char* text : {"gdb 'x", "gdb \"x", "gdb \\", "a \"b\\\""}) {
    EXPECT_EQ(shell_words(text), std::nullopt) << text;
  }
}

}  // namespace
}  // namespace golden_live
