/*
 * Feeds fixed interrupts and sandbox paths to interrupt_notice and compares the whole returned
 * string, final line end included, so a change of wording has to be made in the table too.
 */
#include "harness/interrupt_notice.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace golden_live::harness {
namespace {

struct NoticeRow {
  const char* scenario;
  // A number and a name. The expected text holds only the name: 2 appears as SIGINT in one row and
  // as Ctrl-C in another.
  Interrupt interrupt;
  // False selects the wording for the first interrupt, true the one for the second.
  bool again;
  std::vector<std::filesystem::path> homes;
  std::string notice;
};

// The first interrupt counts what is being removed; the second names, one
// per line, what the immediate exit leaves.
TEST(InterruptNotice, CountsThenNamesTheSandboxes) {
  // The first-interrupt rows pin the wording for 0, 1 and 3 homes, including the singular "1
  // sandbox".
  const NoticeRow rows[] = {
      {"first, nothing to remove",
       {2, "SIGINT"},
       false,
       {},
       "golden_live: SIGINT: stopping the run; no sandbox to remove (interrupt again to exit at "
       "once)\n"},
      {"first, one home",
       {2, "SIGINT"},
       false,
       {"/t/a"},
       "golden_live: SIGINT: stopping the run; removing 1 sandbox (interrupt again to exit at "
       "once)\n"},
      {"first, three homes",
       {15, "SIGTERM"},
       false,
       {"/t/a", "/t/b", "/t/c"},
       "golden_live: SIGTERM: stopping the run; removing 3 sandboxes (interrupt again to exit "
       "at once)\n"},
      {"again, nothing left",
       {2, "Ctrl-C"},
       true,
       {},
       "golden_live: Ctrl-C again: exiting at once; no sandbox left\n"},
      {"again, two left",
       {2, "SIGINT"},
       true,
       {"/t/a", "/t/b b"},
       "golden_live: SIGINT again: exiting at once, leaving 2 sandboxes:\n  /t/a\n  /t/b b\n"},
  };
  for (const NoticeRow& row : rows) {
    EXPECT_EQ(interrupt_notice(row.interrupt, row.again, row.homes), row.notice) << row.scenario;
  }
}

}  // namespace
}  // namespace golden_live::harness
