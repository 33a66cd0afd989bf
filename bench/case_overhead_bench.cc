// case_overhead_bench ITERATIONS: what one case costs beyond the tool itself.
// Times, interleaved and ITERATIONS times each, with the tool named by
// VESK_BINARY running `live list`:
//   sandbox   - sandbox_home() and its removal
//   capture   - live_command(home).arg("list").run() in an existing home
//   suite     - both together, as a case does them
//   bare      - posix_spawn and waitpid of the same command, output to /dev/null
// and prints the median of each in microseconds, one "name value" a line.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "sandbox/live_command.h"
#include "sandbox/sandbox_home.h"
#include "system/tool_location.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double median_microseconds(std::vector<Clock::duration> samples) {
  std::sort(samples.begin(), samples.end());
  const Clock::duration middle = samples[samples.size() / 2];
  return std::chrono::duration<double, std::micro>(middle).count();
}

// The tool as a bare child: same program, arguments and sandbox variables as
// the suite passes, nothing captured.
class BareSpawn {
 public:
  BareSpawn(const std::string& tool, const std::filesystem::path& home)
      : null_(::open("/dev/null", O_RDWR | O_CLOEXEC)) {
    arguments_ = {tool, "live", "list"};
    for (char** entry = environ; *entry != nullptr; ++entry) environment_.emplace_back(*entry);
    environment_.push_back("HOME=" + home.string());
    environment_.push_back("USERPROFILE=" + home.string());
    environment_.push_back("QEL_HOME=" + (home / ".qel").string());
    for (std::string& a : arguments_) argv_.push_back(a.data());
    argv_.push_back(nullptr);
    for (std::string& e : environment_) envp_.push_back(e.data());
    envp_.push_back(nullptr);
    ::posix_spawn_file_actions_init(&actions_);
    ::posix_spawn_file_actions_adddup2(&actions_, null_, STDIN_FILENO);
    ::posix_spawn_file_actions_adddup2(&actions_, null_, STDOUT_FILENO);
    ::posix_spawn_file_actions_adddup2(&actions_, null_, STDERR_FILENO);
  }
  ~BareSpawn() {
    ::posix_spawn_file_actions_destroy(&actions_);
    ::close(null_);
  }
  BareSpawn(const BareSpawn&) = delete;
  BareSpawn& operator=(const BareSpawn&) = delete;

  bool run() {
    pid_t pid = -1;
    if (::posix_spawn(&pid, argv_[0], &actions_, nullptr, argv_.data(), envp_.data()) != 0) {
      return false;
    }
    int status = 0;
    return ::waitpid(pid, &status, 0) == pid;
  }

 private:
  int null_;
  std::vector<std::string> arguments_, environment_;
  std::vector<char*> argv_, envp_;
  posix_spawn_file_actions_t actions_;
};

}  // namespace

int main(int argc, char** argv) {
  const int iterations = argc == 2 ? std::atoi(argv[1]) : 0;
  if (iterations <= 0 || std::getenv("VESK_BINARY") == nullptr) {
    std::fputs("usage: VESK_BINARY=TOOL case_overhead_bench ITERATIONS\n", stderr);
    return 2;
  }
  std::vector<Clock::duration> sandbox, capture, suite, bare;
  try {
    const golden_live::SandboxHome fixed_home = golden_live::sandbox_home();
    BareSpawn bare_spawn(golden_live::tool_binary(), fixed_home.path());
    for (int i = 0; i < iterations; ++i) {
      auto start = Clock::now();
      { const golden_live::SandboxHome home = golden_live::sandbox_home(); }
      sandbox.push_back(Clock::now() - start);

      start = Clock::now();
      const auto run = golden_live::live_command(fixed_home.path()).arg("list").run();
      capture.push_back(Clock::now() - start);
      if (!run) throw std::runtime_error("the tool could not be started");

      start = Clock::now();
      {
        const golden_live::SandboxHome home = golden_live::sandbox_home();
        const auto in_home = golden_live::live_command(home.path()).arg("list").run();
        if (!in_home) throw std::runtime_error("the tool could not be started");
      }
      suite.push_back(Clock::now() - start);

      start = Clock::now();
      if (!bare_spawn.run()) throw std::runtime_error("posix_spawn of the tool failed");
      bare.push_back(Clock::now() - start);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "case_overhead_bench: %s\n", e.what());
    return 1;
  }
  std::printf("sandbox %.1f\ncapture %.1f\nsuite %.1f\nbare %.1f\n", median_microseconds(sandbox),
              median_microseconds(capture), median_microseconds(suite), median_microseconds(bare));
  return 0;
}
