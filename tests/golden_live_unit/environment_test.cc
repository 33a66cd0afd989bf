// read_environment_variable, as a child given the variables sees them: this
// process's own environment is never changed.
#include "system/environment.h"

#include <gtest/gtest.h>

#include <string>

#include "process/command.h"
#include "unit_support/scratch.h"

namespace golden_live {
namespace {

std::string read_in_child(const Command& command) {
  const common::Expected<ToolRun> run = command.run();
  if (!run) {
    ADD_FAILURE() << "start error: " << run.error();
    return {};
  }
  EXPECT_EQ(run->exit_code, 0) << run->stderr_bytes;
  return std::string(run->stdout_bytes);
}

// Set, set to nothing, and unset are told apart, non-ASCII text comes back
// whole, and a name is matched as the system matches it: whatever its case
// on Windows, byte for byte on POSIX.
TEST(ReadEnvironmentVariable, TellsSetEmptyAndUnsetApart) {
  const std::string out =
      read_in_child(Command(unit::child_program())
                        .args({"readenv", "GOLDEN_LIVE_EMPTY", "GOLDEN_LIVE_TEXT",
                               "golden_live_text", "GOLDEN_LIVE_UNSET_FOR_SURE"})
                        .env("GOLDEN_LIVE_EMPTY", "")
                        .env("GOLDEN_LIVE_TEXT", "\xE2\x9C\x93 ok"));
#ifdef _WIN32
  const std::string other_case = "golden_live_text set [\xE2\x9C\x93 ok]\n";
#else
  const std::string other_case = "golden_live_text unset []\n";
#endif
  EXPECT_EQ(out, "GOLDEN_LIVE_EMPTY set []\nGOLDEN_LIVE_TEXT set [\xE2\x9C\x93 ok]\n" + other_case +
                     "GOLDEN_LIVE_UNSET_FOR_SURE unset []\n");
}

// A value that is not valid Unicode is told apart from one that is:
// ill-formed UTF-8 on POSIX; on Windows an unpaired surrogate, which only a
// raw environment block can hold, so the child makes one for a copy of
// itself, beside a well-formed pair.
TEST(ReadEnvironmentVariable, TellsAValueThatIsNotUnicode) {
#ifdef _WIN32
  const Command command = Command(unit::child_program()).arg("lone-surrogate");
#else
  const Command command = Command(unit::child_program())
                              .args({"readenv", "GOLDEN_LIVE_LONE", "GOLDEN_LIVE_PAIR"})
                              .env("GOLDEN_LIVE_LONE",
                                   "a\xED\xA0\x80"
                                   "b")
                              .env("GOLDEN_LIVE_PAIR", "\xF0\x9F\x98\x80");
#endif
  EXPECT_EQ(read_in_child(command),
            "GOLDEN_LIVE_LONE not_unicode []\nGOLDEN_LIVE_PAIR set [\xF0\x9F\x98\x80]\n");
}

}  // namespace
}  // namespace golden_live
