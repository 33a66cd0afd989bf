#include <cstdint>
#include <cstdio>

#include "process/exit_check.h"

namespace golden_live {
namespace {

// The exception codes a crashed process ends with most often; its exit code
// is the code itself, read as a negative 32-bit number.
struct KnownException {
  std::uint32_t code;
  const char* meaning;
};

constexpr KnownException kKnownExceptions[] = {
    {0xC0000005, "access violation"},
    {0xC000001D, "illegal instruction"},
    {0xC0000094, "integer division by zero"},
    {0xC00000FD, "stack overflow"},
    {0xC0000374, "heap corruption"},
    {0xC0000409, "stack buffer overrun, or a fail-fast exit (abort)"},
    {0xC000013A, "ended by Ctrl-C"},
    {0x80000003, "breakpoint"},
};

}  // namespace

std::optional<std::string> abnormal_end(const ToolRun& run) {
  if (!run.exit_code) return std::nullopt;
  const auto code = static_cast<std::uint32_t>(*run.exit_code);
  for (const KnownException& known : kKnownExceptions) {
    if (known.code != code) continue;
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(code));
    return std::string("the tool crashed: exception ") + hex + " (" + known.meaning + ")";
  }
  return std::nullopt;
}

}  // namespace golden_live
