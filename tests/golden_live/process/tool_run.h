#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "process/captured_bytes.h"

namespace golden_live {

/// One completed run of the tool.
struct ToolRun {
  std::optional<std::int32_t> exit_code;  ///< none when a signal ended the tool
  CapturedBytes stdout_bytes;             ///< complete and unchanged
  CapturedBytes stderr_bytes;             ///< complete and unchanged, apart from stdout

  /// The exit code, or -1 when there is none.
  std::int32_t actual_exit_code() const { return exit_code.value_or(-1); }
  /// The streams as UTF-8 text, ill-formed bytes replaced by U+FFFD.
  std::string stdout_text() const;
  std::string stderr_text() const;
};

}  // namespace golden_live
