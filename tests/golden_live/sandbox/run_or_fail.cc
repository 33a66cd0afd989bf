#include "sandbox/run_or_fail.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>

#include "check/case_context.h"
#include "check/failure.h"
#include "sandbox/kept_evidence.h"
#include "system/paths.h"

namespace golden_live {
namespace {

// "2 s", "0.5 s".
std::string seconds_text(std::chrono::milliseconds duration) {
  char text[32];
  std::snprintf(text, sizeof text, "%g s", std::chrono::duration<double>(duration).count());
  return text;
}

// Why a run that did not end by itself is no result to judge, or empty.
std::string unfinished_run(const ToolRun& run, const ProcessSetup& setup) {
  const bool stdout_held = run.stdout_end == StreamEnd::held_open;
  const bool stderr_held = run.stderr_end == StreamEnd::held_open;
  std::string why;
  if (run.end == RunEnd::stopped) {
    why = "the run was stopped, and the tool killed with every process it started";
  } else if (run.end == RunEnd::timed_out) {
    why = "the tool did not finish within the time limit of " +
          seconds_text(setup.time_limit.value_or(std::chrono::milliseconds(0))) +
          " (--timeout), so it was killed with every process it started";
  } else if (stdout_held || stderr_held) {
    const bool both = stdout_held && stderr_held;
    why = "the tool exited, but " + seconds_text(kHeldStreamGrace) + " later its " +
          (both          ? "stdout and stderr were"
           : stdout_held ? "stdout was"
                         : "stderr was") +
          " still held open by a process the tool started; reading stopped there";
  } else {
    return why;
  }
  return why + "\n  stdout so far: " + show(run.stdout_bytes) +
         "\n  stderr so far: " + show(run.stderr_bytes);
}

// What to do about writes outside the sandbox: they were discarded, and
// which folder to make writable if they were meant; coverage data has its
// own variables.
void add_outside_write_hints(CaseContext& context,
                             const std::vector<std::filesystem::path>& paths) {
  const bool coverage = std::any_of(paths.begin(), paths.end(), [](const auto& path) {
    const auto extension = path.extension();
    return extension == ".gcda" || extension == ".profraw";
  });
  if (coverage) {
    context.add_outside_write(
        "the tool writes coverage data: set GCOV_PREFIX (gcov) or LLVM_PROFILE_FILE (LLVM) to a "
        "folder, or pass --writable <folder>, to keep it");
  }
  context.add_outside_write(
      "these writes were discarded; if the tool is meant to write there, make the folder "
      "writable: --writable " +
      path_to_utf8(paths.front().parent_path()) + " (or GOLDEN_LIVE_WRITABLE)");
}

// What a sealed run found, whatever else the run did: what the tool left
// running is a note (the verdict stands), what it wrote outside its sandbox
// fails the case once the case has said its own words.
void report_seal(CaseContext& context, const ToolRun& run) {
  if (run.leftovers_killed > 0) {
    context.add_note("    the tool left " + std::to_string(run.leftovers_killed) +
                     (run.leftovers_killed == 1 ? " process" : " processes") +
                     " running when it ended; killed");
  }
  for (const std::filesystem::path& path : run.written_outside) {
    context.add_outside_write("the tool wrote outside its sandbox: " + path_to_utf8(path));
  }
  if (run.more_written_outside > 0) {
    context.add_outside_write("the tool wrote outside its sandbox: " +
                              std::to_string(run.more_written_outside) + " more paths");
  }
  if (!run.written_outside.empty()) add_outside_write_hints(context, run.written_outside);
}

}  // namespace

ToolRun run_or_fail(const Command& command, std::string_view start_failure) {
  CaseContext& context = current_case();
  common::Expected<ToolRun> run = command.run();
  if (!run) fail_check("tool run", std::string(start_failure) + ": " + run.error());
  report_seal(context, *run);
  write_evidence(context, *run, command.setup());
  if (std::string why = unfinished_run(*run, command.setup()); !why.empty()) {
    fail_check("tool run", std::string(start_failure) + ": " + why);
  }
  const std::optional<std::size_t>& limit = command.setup().output_limit;
  for (const auto& [stream, end] :
       {std::pair{"stdout", run->stdout_end}, std::pair{"stderr", run->stderr_end}}) {
    if (end == StreamEnd::cut_off) {
      fail_check("tool run", std::string(start_failure) + ": " + stream +
                                 " passed the capture limit of " +
                                 std::to_string(limit.value_or(0)) +
                                 " bytes (--max-output); the tool was cut off there");
    }
  }
  return std::move(run).value();
}

}  // namespace golden_live
