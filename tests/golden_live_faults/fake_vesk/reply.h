#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "fake_vesk/invocation.h"

namespace fake_vesk {

/// Output too large to hold: `bytes` copies of `fill`, written after the
/// stream's text; none: without end.
struct Flood {
  std::optional<std::size_t> bytes;
  char fill = '\0';
};

/// What the fake tool does before it ends: its streams and how it ends.
struct Reply {
  int exit_code = 0;
  std::string out;
  std::string err;
  std::optional<int> signal;  ///< end by this signal instead of exiting
  std::optional<Flood> out_flood = {};
  std::optional<Flood> err_flood = {};
  /// Runs once both streams are written, before the tool ends; may never
  /// return (a tool that never exits).
  void (*after_output)() = nullptr;
};

/// The correct answer to `invocation`, with the files a correct tool writes
/// already written. Expected exit codes and the list output come from the
/// golden files, read now, so the fake agrees with whatever they hold.
Reply correct_reply(const Invocation& invocation);

/// The integer in `<golden dir>/<name>.exitcode`, or none.
std::optional<int> golden_exit_code(const std::string& name);

/// The bytes of `<golden dir>/<name>.stdout`, or none.
std::optional<std::string> golden_stdout(const std::string& name);

}  // namespace fake_vesk
