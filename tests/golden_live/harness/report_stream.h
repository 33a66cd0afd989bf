#pragma once

#include <iosfwd>
#include <string>

namespace golden_live::harness {

/// Makes the process's standard streams safe to report on, before anything
/// else runs. POSIX: a write to a pipe whose reader has gone fails (EPIPE)
/// instead of killing the program (SIGPIPE is ignored; tools still start
/// with its default action); a closed standard input or error is reopened on
/// the null device, so that no pipe made later takes its number. Returns why
/// the report cannot be written at all (standard output closed), or empty.
std::string prepare_report_stream();

/// Flushes `out`; returns why a write failed ("cannot write the report:
/// Broken pipe"), or empty when everything written so far went out.
std::string flush_report(std::ostream& out);

}  // namespace golden_live::harness
