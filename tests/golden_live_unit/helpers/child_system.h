#pragma once

// What the runner tests' child program (child.cc) needs of the system: one
// header over child_system-posix.cc and child_system-win32.cc, which also
// hold each platform's entry point and the roles only it has.
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace golden_live::unit::child {

enum class Stream { out, err };

/// Runs the role that `words` name (words[0] is the role) and returns the
/// exit code; 64 for words that name no role. The entry points call this
/// with the arguments as UTF-8.
int run(const std::vector<std::string>& words);

/// Writes all of `bytes` to the stream, unchanged (no line-end translation).
/// False when a write failed: the reader has closed its end.
bool write_all(Stream stream, std::string_view bytes);

/// Reads standard input to its end; the number of bytes read.
std::size_t read_all_input();

/// Closes standard output and standard error.
void close_output_streams();

/// Every entry of this process's environment, "NAME=value" in UTF-8, in the
/// order the system keeps them.
std::vector<std::string> environment_entries();

/// Starts this program again as `sleep MS`, sharing the standard streams,
/// and returns its process id at once; none when it cannot be started.
std::optional<long> start_sleeping_copy(std::chrono::milliseconds sleep);

/// Runs a role that only this platform has; none when `words` name none.
std::optional<int> run_platform_role(const std::vector<std::string>& words);

}  // namespace golden_live::unit::child
