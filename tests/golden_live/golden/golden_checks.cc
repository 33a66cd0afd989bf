#include "golden/golden_checks.h"

#include <filesystem>
#include <string>

#include "golden/exit_code_text.h"
#include "golden/golden_files.h"
#include "harness/case_context.h"
#include "harness/failure.h"
#include "process/exit_check.h"
#include "system/paths.h"
#include "system/replace_file.h"

namespace golden_live {
namespace {

// Lines added after the failure when --bless declines to write.
constexpr std::string_view kNoExitCodeToBless =
    "\n  not blessed: a signal ended the tool, which left no exit code to write";
constexpr std::string_view kCutShortNotBlessed =
    "\n  not blessed: a signal ended the tool, so its output may be cut short";

bool blessing() { return harness::current_case().settings().bless; }

// Writes the new contents in one step and names the file in the case's report.
void bless(const std::filesystem::path& path, std::string_view bytes, std::size_t old_size) {
  if (auto error = replace_existing_file(path, bytes)) {
    harness::fail("cannot bless " + path_to_utf8(path) + ": " + error->description);
  }
  harness::current_case().add_blessed_file(
      "blessed " + std::string(kGoldenDirectoryName) + "/" + path_to_utf8(path.filename()) + " (" +
      std::to_string(old_size) + " \u2192 " + std::to_string(bytes.size()) + " bytes)");
}

// The failure an unblessed mismatch raises, as its text.
template <typename Check>
std::string failure_text(Check check) {
  try {
    check();
  } catch (const harness::Failure& failure) {
    return failure.message();
  }
  return {};
}

}  // namespace

void check_golden_exit_code(const ToolRun& run, std::string_view name,
                            std::string_view mismatch_text) {
  const GoldenExitCodeFile golden = read_golden_exit_code_file(name);
  const auto* expected = std::get_if<std::int32_t>(&golden.value);
  if (expected && run.actual_exit_code() == *expected) return;

  const auto unblessed_failure = [&] {
    if (!expected) harness::fail(std::get<std::string>(golden.value));
    check_exit_code(run, *expected, mismatch_text);
  };
  if (!blessing()) unblessed_failure();
  if (!run.exit_code) {
    harness::fail(failure_text(unblessed_failure) + std::string(kNoExitCodeToBless));
  }
  bless(golden.path, exit_code_text(*run.exit_code, golden.text), golden.text.size());
}

void check_golden_stdout(const ToolRun& run, std::string_view name) {
  const std::string expected = golden_stdout(name);
  if (run.stdout_bytes == expected) return;

  const auto unblessed_failure = [&] {
    harness::check_eq(std::string_view(run.stdout_bytes), std::string_view(expected));
  };
  if (!blessing()) unblessed_failure();
  if (!run.exit_code) {
    harness::fail(failure_text(unblessed_failure) + std::string(kCutShortNotBlessed));
  }
  bless(golden_file(name, ".stdout"), run.stdout_bytes, expected.size());
}

}  // namespace golden_live
