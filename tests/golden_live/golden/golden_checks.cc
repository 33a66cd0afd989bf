#include "golden/golden_checks.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "check/case_context.h"
#include "check/failure.h"
#include "golden/case_patterns.h"
#include "golden/change_summary.h"
#include "golden/exit_check.h"
#include "golden/exit_code_text.h"
#include "golden/golden_files.h"
#include "golden/pending_files.h"
#include "system/file_system.h"
#include "system/paths.h"
#include "system/replace_file.h"
#include "system/tool_location.h"
#include "system/write_beneath.h"
#include "text/escape.h"
#include "text/pattern_match.h"

namespace golden_live {
namespace {

// Lines added after the failure when --bless declines to write.
constexpr std::string_view kNoExitCodeToBless =
    "\n  not blessed: a signal ended the tool, which left no exit code to write";
constexpr std::string_view kCutShortNotBlessed =
    "\n  not blessed: a signal ended the tool, so its output may be cut short";

// The checks as the JUnit report names them (the exit code's: see the header).
constexpr std::string_view kStdoutCheck = "golden stdout";
constexpr std::string_view kStderrCheck = "golden stderr";

// The golden file as reports name it: relative to the project root, with
// forward slashes on every platform.
std::string shown_name(const std::filesystem::path& path) {
  return std::string(kGoldenDirectoryName) + "/" + path_to_utf8(path.filename());
}

// What a failed comparison adds after its message: what was compared, and
// with which file.
std::string compared_lines(std::string_view what, const std::filesystem::path& path) {
  return "\n  compared: " + std::string(what) + "\n  golden file: " + shown_name(path) +
         " (--bless rewrites it)";
}

bool missing(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::symlink_status(path, error).type() ==
         std::filesystem::file_type::not_found;
}

// Writes the new contents in one step and names the file in the case's
// report, with `change`, what changed in it, on the line below.
void bless(CaseContext& context, const std::filesystem::path& path, std::string_view bytes,
           std::size_t old_size, std::string change) {
  if (auto replaced = replace_existing_file(path, bytes); !replaced) {
    fail("cannot bless " + path_to_utf8(path) + ": " + replaced.error());
  }
  context.add_blessed_file("blessed " + shown_name(path) + " (" + std::to_string(old_size) +
                           " \u2192 " + std::to_string(bytes.size()) + " bytes)");
  context.add_note(std::move(change));
  remove_stale_pending(context, path);
}

// A golden file that the case reads and that does not exist. Under --bless
// it is made with `bytes`, what the tool did, unless a signal ended the tool;
// otherwise the case fails on the read, saying that --bless makes the file.
void create_or_fail(CaseContext& context, const std::filesystem::path& path, std::string_view check,
                    std::string_view what, const ToolRun& run, std::string_view bytes,
                    std::string_view not_blessed, const std::string& change) {
  const common::Expected<std::string> read = read_file_bytes(path);
  std::string message = "Failed to read " + path_to_utf8(path) + ": " +
                        (read ? std::string("the file does not exist") : read.error());
  message += "\n  compared: " + std::string(what) + "\n  golden file: " + shown_name(path) +
             " does not exist; --bless creates it";
  if (!context.settings().bless) {
    if (run.exit_code) message += write_pending(context.settings(), path, bytes);
    fail_check(std::string(check), std::move(message));
  }
  if (!run.exit_code) fail_check(std::string(check), message + std::string(not_blessed));
  // The golden folder of a project that has none yet is made on the way,
  // never through a link.
  const std::filesystem::path root = project_root(context.settings().project);
  if (auto made = make_directories_beneath(root, std::string(kGoldenDirectoryName)); !made) {
    fail(made.error());
  }
  if (auto written = write_file_atomically(path, bytes); !written) {
    fail("cannot create " + path_to_utf8(path) + ": " + written.error());
  }
  context.add_blessed_file("created " + shown_name(path) + " (" + std::to_string(bytes.size()) +
                           " bytes)");
  context.add_note(change);
  remove_stale_pending(context, path);
}

// The failure `check` raises, as its text.
template <typename Check>
std::string failure_text(Check check) {
  try {
    check();
  } catch (const Failure& failure) {
    return failure.message();
  }
  return {};
}

// A stream compared with a golden file that holds patterns: matched line by
// line; what --pending and --bless write keeps the golden lines that still
// match.
void check_patterned_stream(CaseContext& context, const ToolRun& run,
                            const std::filesystem::path& path, std::string_view check,
                            std::string_view stream, std::string_view bytes,
                            const std::string& expected, const std::string& lines) {
  const PatternValues values = case_pattern_values(context);
  const std::string_view marker = patterns_marker_of(expected);
  const std::string_view body = std::string_view(expected).substr(marker.size());
  const std::optional<PatternMismatch> mismatch = pattern_mismatch(body, bytes, values);
  if (!mismatch) return remove_stale_pending(context, path);

  const std::string unblessed = failure_text([&] { check_eq(bytes, body); }) + lines +
                                mismatch_lines(*mismatch, shown_name(path), marker.empty() ? 1 : 2,
                                               !body.empty() && body.back() == '\n');
  const std::string renewed = std::string(marker) + with_patterns_kept(body, bytes, values);
  if (!context.settings().bless) {
    fail_check(std::string(check),
               unblessed + (run.exit_code ? write_pending(context.settings(), path, renewed) : ""));
  }
  if (!run.exit_code) fail_check(std::string(check), unblessed + std::string(kCutShortNotBlessed));
  bless(context, path, renewed, expected.size(), stream_change(stream, expected, renewed));
}

// A stream compared byte for byte with its golden file, `<name><extension>`.
void check_golden_stream(const ToolRun& run, std::string_view name, std::string_view extension,
                         std::string_view check, std::string_view what, std::string_view bytes) {
  CaseContext& context = current_case();
  const std::filesystem::path path = golden_file(name, extension);
  context.add_golden_file_read(path_to_utf8(path.filename()));
  const std::string_view stream = extension.substr(1);
  if (missing(path)) {
    // A case that opts in to patterns gets a file that reads as what the
    // tool printed, whatever brackets it printed.
    const std::string created = context.patterns().opted_in
                                    ? with_patterns_kept({}, bytes, case_pattern_values(context))
                                    : std::string(bytes);
    create_or_fail(context, path, check, what, run, created, kCutShortNotBlessed,
                   stream_change(stream, {}, created));
    return;
  }
  const std::string lines = compared_lines(what, path);
  const std::string expected = [&] {
    try {
      return golden_stream(name, extension);
    } catch (const Failure& failure) {
      fail_check(std::string(check), failure.message() + lines);
    }
  }();
  if (context.patterns().opted_in || !patterns_marker_of(expected).empty()) {
    return check_patterned_stream(context, run, path, check, stream, bytes, expected, lines);
  }
  if (bytes == expected) return remove_stale_pending(context, path);

  const std::string unblessed = failure_text([&] { check_eq(bytes, std::string_view(expected)); });
  if (!context.settings().bless) {
    fail_check(
        std::string(check),
        unblessed + lines + (run.exit_code ? write_pending(context.settings(), path, bytes) : ""));
  }
  if (!run.exit_code) {
    fail_check(std::string(check), unblessed + lines + std::string(kCutShortNotBlessed));
  }
  bless(context, path, bytes, expected.size(), stream_change(stream, expected, bytes));
}

}  // namespace

void check_golden_exit_code(const ToolRun& run, std::string_view name,
                            std::string_view mismatch_text) {
  CaseContext& context = current_case();
  const std::filesystem::path path = golden_file(name, ".exitcode");
  context.add_golden_file_read(path_to_utf8(path.filename()));
  if (missing(path)) {
    create_or_fail(context, path, kExitCodeCheck, "exit code of the tool", run,
                   run.exit_code ? std::to_string(*run.exit_code) + "\n" : std::string(),
                   kNoExitCodeToBless, exit_code_change(std::nullopt, run.exit_code.value_or(0)));
    return;
  }
  std::string lines = compared_lines("exit code of the tool", path);
  const GoldenExitCodeFile golden = [&] {
    try {
      return read_golden_exit_code_file(name);
    } catch (const Failure& failure) {
      fail_check(std::string(kExitCodeCheck), failure.message() + lines);
    }
  }();
  if (golden.value && run.actual_exit_code() == *golden.value) {
    return remove_stale_pending(context, path);
  }

  const std::string unblessed = failure_text([&] {
    if (!golden.value) fail(golden.value.error());
    check_exit_code(run, *golden.value, mismatch_text);
  });
  if (!context.settings().bless) {
    fail_check(std::string(kExitCodeCheck),
               unblessed + lines +
                   (run.exit_code ? write_pending(context.settings(), path,
                                                  exit_code_text(*run.exit_code, golden.text))
                                  : ""));
  }
  if (!run.exit_code) {
    fail_check(std::string(kExitCodeCheck), unblessed + lines + std::string(kNoExitCodeToBless));
  }
  bless(
      context, golden.path, exit_code_text(*run.exit_code, golden.text), golden.text.size(),
      exit_code_change(golden.value ? std::optional(*golden.value) : std::nullopt, *run.exit_code));
}

void check_golden_stdout(const ToolRun& run, std::string_view name) {
  check_golden_stream(run, name, ".stdout", kStdoutCheck, "stdout of the tool", run.stdout_bytes);
}

void check_golden_stderr(const ToolRun& run, std::string_view name) {
  check_golden_stream(run, name, ".stderr", kStderrCheck, "stderr of the tool", run.stderr_bytes);
}

}  // namespace golden_live
