// `live pick-spec` in a project whose registry names agents, with or without
// a running instance.
// The failure texts here are fixed by the suite's contract with the tool's
// maintainers, who search reports for them: "pick-spec failed", the
// "valid JSON on ..." texts and the labels "D-08" and "D-06" stay exactly as
// written.
#include <chrono>

#include "cases/case_support.h"
#include "fixtures/agent_registry.h"
#include "pick_spec/document.h"
#include "pick_spec/json_checks.h"

namespace golden_live {

// Each case builds its own sandbox home, puts an agent registry in its `repo` folder, runs the
// tool there and checks the exit code before it reads the printed document. The expected `kind`
// follows from that setup: one idle agent gives `auto`, three give `pick`, and one that is running
// gives `all-live`.
LIVE_TEST_FAMILY(pick_spec)

namespace {

/// Runs `vesk live pick-spec` in `<home>/repo`.
ToolRun run_pick_spec(const SandboxHome& home) {
  return run_or_fail(live_command(home.path()).current_dir(home.path() / "repo").arg("pick-spec"),
                     "pick-spec failed");
}

// The size test must come first: for a text shorter than the suffix, say 2 against 4 characters,
// the unsigned subtraction would wrap and `substr` would throw std::out_of_range.
bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// No size test is needed, since `substr` clamps its count: a text shorter than the prefix comes
// back whole and compares unequal.
bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

LIVE_TEST(pick_spec_one_offline_agent_emits_auto) {
  const SandboxHome home = sandbox_home();
  write_agent_registry(home.path() / "repo", kRegistryOneAgent);

  const ToolRun run = run_pick_spec(home);

  check_exit_code(run, 0);
  const Json document = pick_spec_document(run, "valid JSON on auto");
  check_text(member(document, "kind"), "auto");
  check_text(member(document, "id"), "doyle");
}

LIVE_TEST(pick_spec_three_offline_agents_emits_pick_sorted_by_recency) {
  const SandboxHome home = sandbox_home();
  const auto now = std::chrono::system_clock::now();
  write_agent_registry(home.path() / "repo", registry_three_agents(now));

  const ToolRun run = run_pick_spec(home);

  check_exit_code(run, 0);
  const Json document = pick_spec_document(run, "valid JSON on pick");
  check_text(member(document, "kind"), "pick");
  const JsonAt options = options_array(document);
  // Checked before the indexing below, so a wrong count is reported as such.
  check_length(options, 3);
  check_text(member(options[0], "label"), "doyle");
  check_text(member(options[1], "label"), "todlando");
  check_text(member(options[2], "label"), "deployah");
  const JsonAt first_description = member(options[0], "description");
  const std::string& description =
      string_or_fail(first_description, "the first option's description");
  // Only the ending is compared, as the age in front of it depends on the clock.
  check_member(first_description, ends_with(description, " ago"),
               "description should end with ' ago': " + description);
}

LIVE_TEST(pick_spec_all_online_agents_emits_all_live) {
  const SandboxHome home = sandbox_home();
  write_agent_registry(home.path() / "repo", kRegistryOneAgent);
  // The id matches the registry's one agent; without this line the setup would equal that of the
  // offline case, which expects `auto`.
  write_running_instance(home.path() / ".qel", "doyle");

  const ToolRun run = run_pick_spec(home);

  check_exit_code(run, 0, "pick-spec should exit 0; stderr=" + run.stderr_text());
  const Json document = pick_spec_document(run, "valid JSON on all-live");
  check_text(member(document, "kind"), "all-live", "every known agent online \u2192 all-live");
  const JsonAt options = options_array(document);
  check_length(options, 1);
  // Here the label is the id behind "Fork ", where `pick` shows the bare id.
  check_text(member(options[0], "label"), "Fork doyle", "D-08 prefix convention");
  const JsonAt first_description = member(options[0], "description");
  const std::string& description =
      string_or_fail(first_description, "the first option's description");
  check_member(first_description, starts_with(description, "live ("),
               "description: " + description);
  // `member` can be asked for a key that is absent; `present()` then tells.
  const JsonAt body_addendum = member(document, "body_addendum");
  check_member(body_addendum, !body_addendum.present(), "D-06: no body_addendum");
}

}  // namespace golden_live
