// The second wall around a sealed tool: a process restricted by the scope
// ruleset cannot signal a process outside its domain, and can signal its
// own child. Skipped where the kernel has no Landlock scopes.
#include <gtest/gtest.h>

#if defined(__linux__)
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/prctl.h>

#include <cerrno>

#include "seal/landlock_scope-posix.h"

namespace golden_live {
namespace {

// Exits 0 when the child, once restricted, gets EPERM signalling its
// parent and may still signal a child of its own; another code otherwise.
int restricted_child(int ruleset) {
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return 10;
  if (::syscall(SYS_landlock_restrict_self, ruleset, 0) != 0) return 11;
  if (::kill(::getppid(), 0) == 0 || errno != EPERM) return 12;
  const pid_t own = ::fork();
  if (own == 0) {
    ::pause();
    ::_exit(0);
  }
  if (own < 0 || ::kill(own, SIGKILL) != 0) return 13;
  ::waitpid(own, nullptr, 0);
  return 0;
}

TEST(LandlockScope, SignalsReachOnlyTheRestrictedDomain) {
  const UniqueFd ruleset = landlock_scope_ruleset();
  if (!ruleset) GTEST_SKIP() << "this kernel has no Landlock scopes";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(restricted_child(ruleset.get()));
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10: no_new_privs, 11: restrict_self, 12: the parent "
                                       "was signalled, 13: its own child was not";
}

}  // namespace
}  // namespace golden_live

#endif
