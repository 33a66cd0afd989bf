// capture_bench WRITER MIB: runs `WRITER MIB` once through the suite's runner
// (Command::run, as the cases do) and prints what it captured, how long that
// took and this process's peak resident memory, as one JSON line.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "process/command.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: capture_bench WRITER MIB\n", stderr);
    return 2;
  }
  const std::string mebibytes = argv[2];
  const std::size_t expected = std::stoul(mebibytes) * 1024 * 1024;

  const auto start = std::chrono::steady_clock::now();
  const auto outcome = golden_live::Command(argv[1]).arg(mebibytes).run();
  const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;

  if (!outcome) {
    std::fprintf(stderr, "capture_bench: %s\n", outcome.error().c_str());
    return 1;
  }
  const golden_live::ToolRun& run = *outcome;
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  std::printf(
      "{\"mib\":%s,\"stdout_bytes\":%zu,\"stderr_bytes\":%zu,\"seconds\":%.6f,"
      "\"max_rss_kib\":%ld}\n",
      mebibytes.c_str(), run.stdout_bytes.size(), run.stderr_bytes.size(), seconds.count(),
      usage.ru_maxrss);
  if (run.stdout_bytes.size() != expected || run.stderr_bytes.size() != expected ||
      run.actual_exit_code() != 0) {
    std::fprintf(stderr, "capture_bench: expected %zu bytes on each stream and exit 0\n", expected);
    return 1;
  }
  return 0;
}
