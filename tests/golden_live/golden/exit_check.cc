#include "golden/exit_check.h"

#include <cstdio>

#include "check/failure.h"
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
    return "\n  stderr of the tool: " + show(bytes);
  }
  const std::size_t start = character_start(bytes, bytes.size() - kTail);
  return "\n  stderr of the tool, its last " + std::to_string(bytes.size() - start) + " of " +
         std::to_string(bytes.size()) + " bytes: ..." + quoted_bytes(bytes.substr(start));
}

// The statuses a Windows process ends with most often when it did not end
// by itself: its exit code is the status, read as a negative 32-bit number.
struct KnownStatus {
  std::uint32_t code;
  const char* what;  ///< the start of the line
  const char* meaning;
};

constexpr KnownStatus kKnownStatuses[] = {
    // The loader gave up before the tool's own code ran.
    {0xC0000135, "could not start:", "a DLL it needs was not found"},
    {0xC0000139, "could not start:", "an entry point was not found in a DLL it loads"},
    {0xC000007B, "could not start:",
     "a bad image: an executable or DLL for another architecture, or not a valid image"},
    {0xC0000142, "could not start:", "a DLL it loads failed to initialise"},
    // Crashes.
    {0xC0000005, "crashed: exception", "access violation"},
    {0xC000001D, "crashed: exception", "illegal instruction"},
    {0xC0000094, "crashed: exception", "integer division by zero"},
    {0xC00000FD, "crashed: exception", "stack overflow"},
    {0xC0000374, "crashed: exception", "heap corruption"},
    {0xC0000409, "crashed: exception", "stack buffer overrun, or a fail-fast exit (abort)"},
    {0xC000013A, "crashed: exception", "ended by Ctrl-C"},
    {0x80000003, "crashed: exception", "breakpoint"},
    // What the MSVC runtime raises for a C++ exception nobody caught.
    {0xE06D7363, "crashed: exception", "a C++ exception that was not caught"},
};

// Severity "error", from the system (0xC...) or from a program's own
// exception (0xE...): no tool exits with such a code by choice.
bool raised_status(std::uint32_t code) {
  return (code & 0xF0000000u) == 0xC0000000u || (code & 0xF0000000u) == 0xE0000000u;
}

// An exit code as the report shows it: a raised status in hex as well,
// since that is how it is documented and looked up.
std::string shown_exit_code(std::int32_t code) {
  std::string text = show(std::int64_t{code});
  if (!raised_status(static_cast<std::uint32_t>(code))) return text;
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(code));
  return text + " (" + hex + ")";
}

}  // namespace

std::optional<std::string> windows_exit_status(std::int32_t exit_code) {
  const auto code = static_cast<std::uint32_t>(exit_code);
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(code));
  for (const KnownStatus& known : kKnownStatuses) {
    if (known.code == code) {
      return std::string("the tool ") + known.what + " " + hex + " (" + known.meaning + ")";
    }
  }
  if (raised_status(code)) return std::string("the tool ended with status ") + hex;
  return std::nullopt;
}

std::string exit_cause_lines(const ToolRun& run) {
  std::string lines;
  if (run.end == RunEnd::timed_out) {
    lines += "\n  the tool was killed when its time limit passed (--timeout)";
  } else if (const std::optional<std::string> end = abnormal_end(run)) {
    lines += "\n  " + *end;
  }
  return lines + stderr_line(run.stderr_bytes);
}

void check_exit_code(const ToolRun& run, std::int32_t expected, std::string_view text) {
  const std::int32_t actual = run.actual_exit_code();
  if (actual == expected) return;
  fail_check("exit code",
             equality_message(text, shown_exit_code(actual), shown_exit_code(expected)) +
                 exit_cause_lines(run));
}

}  // namespace golden_live
