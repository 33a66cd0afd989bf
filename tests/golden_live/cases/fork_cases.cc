// `live fork` must refuse a source it cannot use: exit 1 and a tag on stderr.
// The failure texts here ("fork" when the tool cannot start, and the two
// "stderr should contain" texts) are fixed by the suite's contract with the
// tool's maintainers, who search reports for them; they stay as written.
#include "cases/case_support.h"

namespace golden_live {

LIVE_TEST_FAMILY(fork)

namespace {

struct ForkGuardCase {
  std::string_view source_id;
  std::string_view new_id;
  std::string_view tag;      ///< stderr must contain it
  std::string_view missing;  ///< failure text when it does not, before <stderr>
};

void run_fork_guard_case(const ForkGuardCase& c) {
  const SandboxHome home = sandbox_home();
  const std::filesystem::path repo = home.path() / "repo";
  create_directories_or_fail(repo);

  const ToolRun run = run_or_fail(live_command(home.path())
                                      .current_dir(repo)
                                      .arg("fork")
                                      .arg(std::string(c.source_id))
                                      .arg(std::string(c.new_id)),
                                  "fork");

  check_exit_code(run, 1);
  const std::string stderr_text = run.stderr_text();
  check_contains(stderr_text, {c.tag}, "stderr of the tool", std::string(c.missing) + stderr_text);
}

}  // namespace

LIVE_TEST(fork_no_context_exits_1) {
  run_fork_guard_case({
      .source_id = "ghost-src",
      .new_id = "ghost-new",
      .tag = "NO_CONTEXT:ghost-src",
      .missing = "fork_no_context stderr should contain 'NO_CONTEXT:ghost-src', got: ",
  });
}

LIVE_TEST(fork_invalid_src_id_rejected) {
  run_fork_guard_case({
      .source_id = "../etc/passwd",
      .new_id = "safe-new",
      .tag = "INVALID_SRC:",
      .missing = "fork_invalid_src stderr should contain 'INVALID_SRC:', got: ",
  });
}

}  // namespace golden_live
