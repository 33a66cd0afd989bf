#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "process/captured_bytes.h"

namespace golden_live {

/// How a run of the child ended.
enum class RunEnd {
  exited,     ///< by itself, with an exit code
  signalled,  ///< POSIX: by a signal the suite did not send (`ToolRun::signal` names it)
  timed_out,  ///< killed because the command's time limit passed
  stopped,    ///< killed because the command's stop was requested
};

/// How one of the child's output streams ended.
enum class StreamEnd {
  complete,  ///< read to its end
  /// Passed the command's output limit: it holds the first `limit` bytes, and
  /// the suite stopped reading there and closed its end, so the tool's
  /// further writes to it failed.
  cut_off,
  /// Still held open, `kHeldStreamGrace` after the child exited, by a process
  /// it started that left its group: the stream ends where reading stopped.
  held_open,
};

/// One child that ran to its end: what `Command::run` returns, for the cases,
/// the fault tests and the stand-in's tests alike.
struct ToolRun {
  RunEnd end = RunEnd::exited;
  /// None when a signal ended the child, or when a time limit or a stop
  /// killed it. Windows always reports a code for a child that ended by itself.
  std::optional<std::int32_t> exit_code;
  /// POSIX: the signal that ended the child, when one did (after a time
  /// limit or a stop, the suite's own SIGKILL).
  std::optional<int> signal = {};
  CapturedBytes stdout_bytes;  ///< complete and unchanged, as read
  CapturedBytes stderr_bytes;  ///< complete and unchanged, apart from stdout
  StreamEnd stdout_end = StreamEnd::complete;
  StreamEnd stderr_end = StreamEnd::complete;
  /// A sealed run (`ProcessSetup::seal`): what the tool wrote into the
  /// caller's shadowed folders, none of which reached them, in order (at most
  /// `more_written_outside` more were left out); and how many processes it
  /// left running when it ended, which were killed.
  std::vector<std::filesystem::path> written_outside = {};
  std::size_t more_written_outside = 0;
  unsigned leftovers_killed = 0;

  /// The exit code, or -1 when there is none.
  std::int32_t actual_exit_code() const { return exit_code.value_or(-1); }
  /// The streams as UTF-8 text, ill-formed bytes replaced by U+FFFD.
  std::string stdout_text() const;
  std::string stderr_text() const;
};

/// Why a run failed when the suite could not get the memory to hold what the
/// tool printed: how much of each stream it held by then (`partial`), and
/// that the tool's group was killed.
std::string no_memory_for_output(const ToolRun& partial);

}  // namespace golden_live
