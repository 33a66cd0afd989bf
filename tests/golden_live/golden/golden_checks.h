#pragma once

#include <string_view>

#include "process/tool_run.h"

namespace golden_live {

/// The check of a golden exit code, as failures and the JUnit report name it.
inline constexpr std::string_view kExitCodeCheck = "golden exit code";

/// Compares the run's actual exit code with `<name>.exitcode` and fails the
/// case as `check_exit_code(run, golden, mismatch_text)` would, or with the
/// file's read or parse failure. Under --bless a file that disagrees (or
/// holds no integer) is rewritten with the actual exit code instead, its
/// format kept (`exit_code_text`), and the case goes on; a tool that a
/// signal ended has no exit code to write, so the case then fails as without
/// --bless, with a line saying nothing was blessed. Every failure ends with
/// what was compared and the golden file, relative to the project root.
/// A file that does not exist is created under --bless with the actual exit
/// code and a line end (listed as `created <file> (N bytes)`); without
/// --bless the case fails on the read, saying that --bless creates it. No
/// golden file is ever deleted. Under --pending a check that fails (or
/// finds no file) writes what --bless would have written as the file's
/// pending `.new` (`pending_files.h`) and fails naming it; a check that
/// agrees, or blesses, removes the file's stale `.new`.
void check_golden_exit_code(const ToolRun& run, std::string_view name,
                            std::string_view mismatch_text);

/// Compares the run's stdout bytes with `<name>.stdout`, byte for byte, as
/// `check_eq(stdout, golden)` would. Under --bless a file that disagrees is
/// rewritten with exactly the bytes the tool wrote, and the case goes on;
/// not when a signal ended the tool, whose output may be cut short. A file
/// that does not exist is created as `check_golden_exit_code` creates one.
void check_golden_stdout(const ToolRun& run, std::string_view name);

/// The same for the run's stderr bytes and `<name>.stderr`.
void check_golden_stderr(const ToolRun& run, std::string_view name);

}  // namespace golden_live
