// An agent's saved context, end to end through the file the tool keeps it in.
// The failure texts here are fixed by the suite's contract with the tool's
// maintainers, who search reports for them: the start failures
// ("context-save failed", "psyche-download failed"), the exit-code mismatch
// texts and the two "should contain" texts stay exactly as written.
#include "cases/case_support.h"

namespace golden_live {

LIVE_TEST_FAMILY(golden)

namespace {

/// Where the tool keeps the saved context of `agent`, QEL_HOME being
/// `<home>/.qel`.
std::filesystem::path saved_context_directory(const SandboxHome& home, std::string_view agent) {
  return home.path() / ".qel" / "psyches" / "tracked" / "agents" / agent;
}

}  // namespace

LIVE_TEST(golden_context_save) {
  const SandboxHome home = sandbox_home();

  const ToolRun run =
      run_or_fail(live_command(home.path()).arg("context-save").arg("testid").arg("inline-summary"),
                  "context-save failed");

  check_golden_exit_code(run, "context_save", "exit code mismatch for context_save");
  const std::filesystem::path context = saved_context_directory(home, "testid") / "live_context.md";
  std::error_code ignored;
  check(std::filesystem::exists(std::filesystem::symlink_status(context, ignored)),
        "context-save should create qel/psyches/tracked/agents/testid/live_context.md");
  const std::string content = read_text_or_fail(context);
  check_contains(content, {"inline-summary"},
                 "the file .qel/psyches/tracked/agents/testid/live_context.md in the sandbox home",
                 "context file should contain 'inline-summary', got: " + content);
}

LIVE_TEST(golden_psyche_download_exists) {
  const SandboxHome home = sandbox_home();
  const std::filesystem::path context_directory = saved_context_directory(home, "testid");
  create_directories_or_fail(context_directory);
  write_file_or_fail(context_directory / "live_context.md", "test context");

  const ToolRun run = run_or_fail(live_command(home.path()).arg("psyche-download").arg("testid"),
                                  "psyche-download failed");

  check_golden_exit_code(run, "psyche_download_exists",
                         "exit code mismatch for psyche_download_exists");
  const std::string stdout_text = run.stdout_text();
  check_contains(
      stdout_text, {"test context"}, "stdout of the tool",
      "psyche_download_exists stdout should contain 'test context', got: " + stdout_text);
}

}  // namespace golden_live
