// `live pick-spec` in a project with no registered agent and nothing running.
// The failure texts here are fixed by the suite's contract with the tool's
// maintainers, who search reports for them: the start failures, "invalid
// JSON: ...", "prompt-new surfaces top-3 starters" and the resolve texts
// stay exactly as written.
#include "cases/case_support.h"
#include "pick_spec/document.h"
#include "pick_spec/json_checks.h"
#include "text/escape.h"

namespace golden_live {

LIVE_TEST_FAMILY(pick_spec)

LIVE_TEST(pick_spec_zero_agents_emits_prompt_new) {
  const SandboxHome home = sandbox_home();
  const std::filesystem::path repo = home.path() / "repo";
  create_directories_or_fail(repo);

  const ToolRun run =
      run_or_fail(live_command(home.path()).current_dir(repo).arg("pick-spec"), "pick-spec failed");

  check_exit_code(run, 0, "pick-spec should exit 0; stderr=" + run.stderr_text());
  JsonParse parsed = read_pick_spec_document(run);
  if (!parsed.value) {
    fail("invalid JSON: " + parsed.error + " \u2014 stdout: " + quoted_text(run.stdout_text()));
  }
  const Json& document = *parsed.value;
  check_text(member(document, "kind"), "prompt-new");
  const JsonAt options = options_array(document);
  check_length(options, 3, "prompt-new surfaces top-3 starters");
  check_text(member(options[0], "label"), "repo-bug-handler");
}

LIVE_TEST(pick_spec_resolve_invalid_id_returns_error) {
  const SandboxHome home = sandbox_home();
  const std::filesystem::path repo = home.path() / "repo";
  create_directories_or_fail(repo);

  const ToolRun run = run_or_fail(live_command(home.path())
                                      .current_dir(repo)
                                      .arg("pick-spec")
                                      .arg("--resolve")
                                      .arg("../etc/passwd"),
                                  "pick-spec --resolve failed");

  check_exit_code(run, 0);
  const Json document = pick_spec_document(run, "valid JSON on resolve");
  check_text(member(document, "kind"), "resolve");
  const JsonAt error = member(document, "error");
  check_member(error, error.value().is_string(),
               "invalid id should set error field; got " + render(document));
}

}  // namespace golden_live
