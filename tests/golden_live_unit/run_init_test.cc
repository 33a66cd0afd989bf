#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The exit code of a child that ended, or -1.
int exit_code_of(pid_t child) {
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

constexpr int kNoNamespace = 90;

// The check below, as the first process of a PID namespace of its own:
// 0 when the run's first process, started second, refused and a bystander
// beside it lived on.
[[noreturn]] void as_first_process() {
  const pid_t bystander = ::fork();
  if (bystander == 0) {
    ::pause();
    ::_exit(0);
  }
  const pid_t init = ::fork();
  if (init == 0) {
    ::execl(GOLDEN_LIVE_RUN_INIT, GOLDEN_LIVE_RUN_INIT, "/bin/true", "true", nullptr);
    ::_exit(91);
  }
  const int code = exit_code_of(init);
  const bool bystander_lives = ::waitpid(bystander, nullptr, WNOHANG) == 0;
  ::kill(bystander, SIGKILL);
  ::waitpid(bystander, nullptr, 0);
  ::_exit(code == 126 && bystander_lives ? 0 : 1);
}

// Started anywhere but first in a PID namespace, the sealed run's first
// process refuses: its end of a run would kill every process its user may
// signal. Tried in a namespace of the test's own, so that one that did not
// refuse reaches only the bystander put there.
TEST(RunInit, RefusesToRunAnywhereButFirstInItsNamespace) {
  const pid_t outer = ::fork();
  ASSERT_GE(outer, 0);
  if (outer == 0) {
    if (::unshare(CLONE_NEWUSER | CLONE_NEWPID) != 0) ::_exit(kNoNamespace);
    const pid_t first = ::fork();
    if (first == 0) as_first_process();
    ::_exit(exit_code_of(first));
  }
  const int code = exit_code_of(outer);
  if (code == kNoNamespace) GTEST_SKIP() << "no user and PID namespaces here";
  EXPECT_EQ(code, 0) << "it ran outside its namespace, or killed what it should not reach";
}

}  // namespace
