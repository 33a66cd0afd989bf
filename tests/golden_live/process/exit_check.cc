/*
 * Turns a wrong exit code into a failure report that also says why the tool ended as it did.
 * check_exit_code compares, and on a mismatch appends the lines of exit_cause_lines, which joins
 * the kind of ending with the tool's stderr.
 */
#include "process/exit_check.h"

#include "harness/failure.h"
#include "text/escape.h"
#include "text/utf8.h"

namespace golden_live {
namespace {

// Stderr up to this size is shown whole; past it, its last 2 KiB, where a
// tool that fails usually says why.
constexpr std::size_t kShownWhole = 4096;
constexpr std::size_t kTail = 2048;

std::string stderr_line(std::string_view bytes) {
  if (bytes.size() <= kShownWhole) {
    return "\n  stderr of the tool: " + harness::show(bytes);
  }
  // The count printed comes from the adjusted start, not from kTail: for 5000 bytes the cut is
  // sought at offset 2952, and an unmoved start gives "its last 2048 of 5000 bytes".
  const std::size_t start = character_start(bytes, bytes.size() - kTail);
  return "\n  stderr of the tool, its last " + std::to_string(bytes.size() - start) + " of " +
         std::to_string(bytes.size()) + " bytes: ..." + quoted_bytes(bytes.substr(start));
}

}  // namespace

std::string exit_cause_lines(const ToolRun& run) {
  std::string lines;
  // The time limit is tested first, since the kill that enforces it would otherwise be reported as
  // a signal of the tool's own.
  if (run.timed_out) {
    lines += "\n  the tool was killed when its time limit passed (--timeout)";
  } else if (const std::optional<std::string> end = abnormal_end(run)) {
    lines += "\n  " + *end;
  }
  return lines + stderr_line(run.stderr_bytes);
}

void check_exit_code(const ToolRun& run, std::int32_t expected, std::string_view text) {
  const std::int32_t actual = run.actual_exit_code();
  if (actual == expected) return;
  harness::fail_check("exit code",
                      harness::equality_message(text, harness::show(std::int64_t{actual}),
                                                harness::show(std::int64_t{expected})) +
                          exit_cause_lines(run));
}

}  // namespace golden_live
