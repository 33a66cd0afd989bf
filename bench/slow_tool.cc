// slow_tool: a stand-in for a tool that takes a noticeable time per run.
// Sleeps 50 ms, then becomes the program named by BENCH_SLOW_TOOL_TARGET with
// the same arguments, so the suite's cases still see real answers.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

int main(int, char** argv) {
  const char* target = std::getenv("BENCH_SLOW_TOOL_TARGET");
  if (target == nullptr || *target == '\0') {
    std::fputs("slow_tool: BENCH_SLOW_TOOL_TARGET names the tool to run after the pause\n", stderr);
    return 125;
  }
  timespec pause{0, 50'000'000};
  while (::nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
  argv[0] = const_cast<char*>(target);
  ::execv(target, argv);
  std::fprintf(stderr, "slow_tool: execv %s: %s\n", target, std::strerror(errno));
  return 126;
}
