// Six subcommands run against a home that holds nothing but the settings
// file. They share one procedure over a table of constants.
// The failure texts in the table are fixed by the suite's contract with the
// tool's maintainers, who search reports for them: the start failures keep
// the name "live.sh", and the list_empty text keeps its "D-10" label; none
// may be reworded.
#include <initializer_list>
#include <optional>

#include "cases/case_support.h"

namespace golden_live {

LIVE_TEST_FAMILY(golden)

namespace {

/// A text stderr must hold: any one of `any_of`, searched in order.
struct StderrRequirement {
  std::initializer_list<std::string_view> any_of;
  std::string_view message;  ///< followed by the whole decoded stderr
};

struct EmptyStateCase {
  std::string_view golden_name;
  std::initializer_list<std::string_view> arguments;  ///< after `live`
  std::string_view start_failure;
  std::optional<std::int32_t> fixed_exit_code;  ///< none: the golden file
  std::string_view exit_mismatch;
  bool compare_stdout;  ///< with `<golden name>.stdout`, byte for byte
  std::initializer_list<StderrRequirement> stderr_requirements;
};

void run_empty_state_case(const EmptyStateCase& c) {
  const SandboxHome home = sandbox_home();
  Command command = live_command(home.path());
  for (const std::string_view argument : c.arguments) command.arg(std::string(argument));
  const ToolRun run = run_or_fail(command, c.start_failure);

  // Golden files are read only now that the tool has run.
  if (c.fixed_exit_code) {
    check_exit_code(run, *c.fixed_exit_code, c.exit_mismatch);
  } else {
    check_golden_exit_code(run, c.golden_name, c.exit_mismatch);
  }
  if (c.compare_stdout) check_golden_stdout(run, c.golden_name);
  if (c.stderr_requirements.size() == 0) return;
  const std::string stderr_text = run.stderr_text();
  for (const StderrRequirement& requirement : c.stderr_requirements) {
    check_contains(stderr_text, requirement.any_of, "stderr of the tool",
                   std::string(requirement.message) + stderr_text);
  }
}

}  // namespace

LIVE_TEST(golden_list_empty) {
  run_empty_state_case({
      .golden_name = "list_empty",
      .arguments = {"list"},
      .start_failure = "failed to run live.sh list",
      .fixed_exit_code = std::nullopt,
      .exit_mismatch = "exit code mismatch for list_empty",
      .compare_stdout = true,
      .stderr_requirements = {{{"No online live agents. Pass --all to include offline."},
                               "list_empty stderr should contain the D-10 hint, got: "}},
  });
}

LIVE_TEST(golden_list_psyches_empty) {
  run_empty_state_case({
      .golden_name = "list_psyches_empty",
      .arguments = {"list-psyches"},
      .start_failure = "failed to run live.sh list-psyches",
      .fixed_exit_code = std::nullopt,
      .exit_mismatch = "exit code mismatch for list_psyches_empty",
      .compare_stdout = false,
      .stderr_requirements = {{{"No psyche agents."},
                               "list_psyches_empty stderr should contain 'No psyche agents.', "
                               "got: "}},
  });
}

LIVE_TEST(golden_unknown_cmd) {
  run_empty_state_case({
      .golden_name = "unknown_cmd",
      .arguments = {"foobar"},
      .start_failure = "failed to run vesk live foobar",
      .fixed_exit_code = 2,
      .exit_mismatch =
          "unknown subcommand should exit 2 (2 is the command-line parser's usage error code)",
      .compare_stdout = false,
      .stderr_requirements =
          {
              {{"foobar"}, "unknown_cmd stderr should mention 'foobar', got: "},
              {{"unrecognized subcommand", "Usage"},
               "unknown_cmd stderr should contain usage info, got: "},
          },
  });
}

LIVE_TEST(golden_pulse_wait_too_short) {
  run_empty_state_case({
      .golden_name = "pulse_wait_too_short",
      .arguments = {"pulse-wait", "10"},
      .start_failure = "failed to run live.sh pulse-wait 10",
      .fixed_exit_code = std::nullopt,
      .exit_mismatch = "exit code mismatch for pulse_wait_too_short",
      .compare_stdout = false,
      .stderr_requirements = {{{"Minimum pulse period is 60 seconds"},
                               "pulse_wait_too_short stderr should contain minimum period "
                               "message, got: "}},
  });
}

LIVE_TEST(golden_psyche_download_none) {
  run_empty_state_case({
      .golden_name = "psyche_download_none",
      .arguments = {"psyche-download", "testid"},
      .start_failure = "failed to run live.sh psyche-download testid",
      .fixed_exit_code = std::nullopt,
      .exit_mismatch = "exit code mismatch for psyche_download_none",
      .compare_stdout = false,
      .stderr_requirements = {{{"NO-CONTEXT:testid"},
                               "psyche_download_none stderr should contain 'NO-CONTEXT:testid', "
                               "got: "}},
  });
}

LIVE_TEST(golden_clear_psyche_none) {
  run_empty_state_case({
      .golden_name = "clear_psyche_none",
      .arguments = {"clear-psyche", "testid"},
      .start_failure = "failed to run live.sh clear-psyche testid",
      .fixed_exit_code = std::nullopt,
      .exit_mismatch = "exit code mismatch for clear_psyche_none",
      .compare_stdout = false,
      .stderr_requirements = {},
  });
}

}  // namespace golden_live
