// One fault at a time, injected into fake_vesk: the whole suite runs, the
// case the fault targets fails with exactly the expected message, and every
// other case still runs and passes.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "suite_run.h"
#include "targeted_failure.h"

namespace golden_live_faults {
namespace {

// One row of the table: a fault to inject and the verdict the suite must then give. The text
// fields are independent checks on the same message: `message` compares the whole of it,
// `fragments` and `absent` look for parts, and a row may combine them. The default values let a
// row leave out what it does not need. The rows use designated initialisers, which C++ accepts
// only in declaration order, so moving a member here stops rows that set it from compiling.
struct FaultScenario {
  // Becomes the last part of the test's full name, so it must be unique in the table and hold
  // nothing but ASCII letters, digits and underscores, as GoogleTest demands of parameter names.
  std::string name;               ///< the test's name
  // Handed to run_suite unchanged. Some faults name their target after an '@', as in
  // "exit_77@list_empty"; others, such as "context_not_saved", stand alone. The word after the '@'
  // is not the suite's case name: "exit_1@pick_resolve" belongs to the case
  // pick_spec_resolve_invalid_id_returns_error, so the two fields have to be kept in step by hand.
  std::string fault;              ///< FAKE_VESK_FAULT
  // Spelled exactly as the suite names the case. It is also what filled() derives the golden exit
  // code from, so a row whose fragments hold "{golden}" must set it.
  std::string failing_case = {};  ///< empty: every case passes
  /// Texts the failing case's message holds; "{golden}" stands for the
  /// case's golden exit code.
  std::vector<std::string> fragments = {};
  // These prove where the suite stopped. With a wrong exit code for context_save, for example, the
  // message must not hold "live_context.md": if it did, the suite would have gone on to the file
  // after the exit code had already failed.
  std::vector<std::string> absent = {};               ///< texts it must not hold
  // Unset means that the whole message is not compared, which differs from a set but empty string:
  // that would demand an empty message. "{golden}" is not replaced in this field, so a row that
  // depends on a golden exit code has to use `fragments`.
  std::optional<std::string> message = {};            ///< the whole message, when fixed
  // The limit covers all cases of the run, not just the targeted one. The two rows whose faults
  // produce large streams raise it to kLargeOutputTimeLimit.
  std::chrono::seconds time_limit = kSuiteTimeLimit;  ///< for the whole run
};

// Names the scenario in ctest's list instead of dumping its bytes.
void PrintTo(const FaultScenario& scenario, std::ostream* out) { *out << scenario.fault; }

// Builds the start of a failed equality check that carries its own text. It stops right after the
// label of the actual value, so the caller appends that value, then "\n  right (expected): " and
// the expected one. Despite its name it also serves comparisons that have nothing to do with exit
// codes, such as the number of options or a label.
std::string exit_mismatch(const std::string& text) {
  // For example, "D-08 prefix convention" followed by the caller's String("doyle") gives the first
  // line "assertion `left == right` failed: D-08 prefix convention" and the second line "  left
  // (actual):   String("doyle")". The blanks count, because the result is compared character by
  // character with what the suite printed.
  return "assertion `left == right` failed: " + text + "\n  left (actual):   ";
}

// The counterpart of exit_mismatch() for checks without a text of their own: no colon follows
// "failed". It is a std::string and not a character array so that rows can write kNoText +
// "2\n..."; two plain literals cannot be joined with +. It stands above the table and the
// instantiation, and objects in one source file are initialised from top to bottom, so it is ready
// before anything further down could use it.
const std::string kNoText = "assertion `left == right` failed\n  left (actual):   ";

// The line a failed pick-spec check adds after its message: the member it looked at.
std::string at(const std::string& pointer) { return "\n  JSON Pointer: " + pointer; }

// The lines a failed comparison with a golden file adds after its message:
// what was compared, and the file, named from the project root.
std::string compared(const std::string& what, const std::string& golden_file) {
  // The text begins with a line break and ends without one, so it can follow tool_stderr() in one
  // fragment, as for list_empty's exit code, or form a fragment of its own, as for list_empty's
  // stdout. In the second use the expected value in between comes from the golden file and is left
  // unchecked.
  return "\n  compared: " + what + "\n  golden file: tests/golden/live/" + golden_file +
         " (--bless rewrites it)";
}

// The line a failed exit-code check adds after its message: the tool's
// stderr, given here escaped as the report shows it, with its length.
std::string tool_stderr(const std::string& escaped, std::size_t bytes) {
  // The length is passed in because it counts the raw bytes, not the escaped characters. "nothing
  // to clear for testid\\n" is 29 characters here, as the line break is shown as a backslash and
  // an n, but the tool wrote 28 bytes. An escaped quotation mark likewise counts once. A length of
  // 1 selects the singular; 0 takes the plural, so an empty stderr reads: "" (0 bytes).
  return "\n  stderr of the tool: \"" + escaped + "\" (" + std::to_string(bytes) +
         (bytes == 1 ? " byte)" : " bytes)");
}

// The lines a failed search for a required text adds after the case's own
// message: the texts wanted (any one of them) and where they were looked for.
std::string with_required(std::string message, const std::vector<std::string>& texts,
                          const std::string& searched) {
  // The case's message often ends with the stream it quotes, and that stream may or may not end
  // its last line. One line break is added only if none is there: "got: No online live agents.\n"
  // stays as it is, while "got: " before an empty stream gets one. Testing for an empty message
  // first matters, because back() on an empty string is undefined. The parameter is taken by
  // value, so this changes a copy and not the caller's string.
  if (message.empty() || message.back() != '\n') message += '\n';
  message += "  required text: ";
  // With one text the loop writes it in quotation marks and nothing more. With {"unrecognized
  // subcommand", "Usage"} it writes "unrecognized subcommand" or "Usage", in the order given, so
  // the order in a row must match the order in which the suite reports them. An empty list would
  // leave the line bare after its label.
  for (std::size_t i = 0; i < texts.size(); ++i) {
    message += (i == 0 ? "\"" : " or \"") + texts[i] + "\"";
  }
  // No line break closes the result, and rows compare it as a whole message, so nothing may follow
  // it. For a swapped list_psyches_empty the ending is: got: (nothing), then the line "  required
  // text: "No psyche agents."", then "  searched: stderr of the tool".
  return message + "\n  searched: " + searched;
}

// Builds the table afresh on each call. Every row costs a full run of the suite, so a new one
// should test something that its neighbours do not. Many rows come in pairs that close in on a
// rule from both sides: two options and four options around the expected three, or a text in lower
// case that must fail beside a shorter text that must pass. Rows without a failing case guard
// against a suite that is too strict; the others guard against one that is too lax.
std::vector<FaultScenario> scenarios() {
  // A row gives `message` when the whole text can be written down here, and `fragments` when part
  // of it cannot: the parser's own words after "invalid JSON: ", the sandbox path before "/.qel/",
  // or a golden value. Mind the two levels of escaping. Where a stream is quoted raw, a line break
  // is "\n"; where the report escapes it, the literal needs "\\n". Neighbouring literals join, so
  // a forgotten comma merges two fragments into one. A hex escape such as \xBD also swallows any
  // hex digits right after it; split the literal there.
  std::vector<FaultScenario> table = {
      // Each golden case's exit-code check, with both values shown.
      {.name = "list_empty_wrong_exit",
       .fault = "exit_77@list_empty",
       .failing_case = "golden_list_empty",
       .fragments = {exit_mismatch("exit code mismatch for list_empty") +
                     "77\n  right (expected): {golden}" +
                     tool_stderr("No online live agents. Pass --all to include offline.\\n", 54) +
                     compared("exit code of the tool", "list_empty.exitcode")}},
      {.name = "list_psyches_wrong_exit",
       .fault = "exit_77@list_psyches_empty",
       .failing_case = "golden_list_psyches_empty",
       .fragments = {exit_mismatch("exit code mismatch for list_psyches_empty") +
                     "77\n  right (expected): {golden}"}},
      {.name = "pulse_wait_wrong_exit",
       .fault = "exit_77@pulse_wait_too_short",
       .failing_case = "golden_pulse_wait_too_short",
       .fragments = {exit_mismatch("exit code mismatch for pulse_wait_too_short") +
                     "77\n  right (expected): {golden}"}},
      {.name = "download_none_wrong_exit",
       .fault = "exit_77@psyche_download_none",
       .failing_case = "golden_psyche_download_none",
       .fragments = {exit_mismatch("exit code mismatch for psyche_download_none") +
                     "77\n  right (expected): {golden}"}},
      {.name = "clear_psyche_wrong_exit",
       .fault = "exit_77@clear_psyche_none",
       .failing_case = "golden_clear_psyche_none",
       .fragments = {exit_mismatch("exit code mismatch for clear_psyche_none") +
                     "77\n  right (expected): {golden}"}},
      {.name = "context_save_wrong_exit_never_reads_file",
       .fault = "exit_77@context_save",
       .failing_case = "golden_context_save",
       .fragments = {exit_mismatch("exit code mismatch for context_save") +
                     "77\n  right (expected): {golden}"},
       .absent = {"live_context.md"}},
      {.name = "download_exists_wrong_exit",
       .fault = "exit_77@psyche_download_exists",
       .failing_case = "golden_psyche_download_exists",
       .fragments = {exit_mismatch("exit code mismatch for psyche_download_exists") +
                     "77\n  right (expected): {golden}"}},
      // An unknown subcommand answered with 1 and both texts still fails.
      {.name = "unknown_cmd_exit_1_with_both_texts",
       .fault = "exit_1@unknown_cmd",
       .failing_case = "golden_unknown_cmd",
       .message = exit_mismatch("unknown subcommand should exit 2 (2 is the command-line parser's "
                                "usage error code)") +
                  "1\n  right (expected): 2" +
                  tool_stderr("error: unrecognized subcommand 'foobar'\\n\\nUsage: vesk live "
                              "<COMMAND>\\n",
                              68)},
      // A tool ended by a signal is judged as exit code -1; the signal is
      // named on a line after the message.
      {.name = "clear_psyche_killed_by_signal",
       .fault = "killed_by_signal@clear_psyche_none",
       .failing_case = "golden_clear_psyche_none",
       .fragments =
           {exit_mismatch("exit code mismatch for clear_psyche_none") +
            "-1\n  right (expected): {golden}\n  the tool was ended by signal 9 (SIGKILL)" +
            tool_stderr("nothing to clear for testid\\n", 28)}},
      {.name = "fork_killed_by_signal",
       .fault = "killed_by_signal@fork_no_context",
       .failing_case = "fork_no_context_exits_1",
       .message = kNoText +
                  "-1\n  right (expected): 1\n  the tool was ended by signal 9 (SIGKILL)" +
                  tool_stderr("error: NO_CONTEXT:ghost-src has no saved context\\n", 49)},
      {.name = "fork_terminated_by_signal",
       .fault = "terminated_by_signal@fork_invalid_src",
       .failing_case = "fork_invalid_src_id_rejected",
       .message = kNoText +
                  "-1\n  right (expected): 1\n  the tool was ended by signal 15 (SIGTERM)" +
                  tool_stderr("error: INVALID_SRC: ../etc/passwd\\n", 34)},

      // golden_list_empty: stdout equality comes before the stderr hint.
      {.name = "list_hint_on_stdout",
       .fault = "swap_streams@list_empty",
       .failing_case = "golden_list_empty",
       .fragments = {kNoText + "\"No online live agents. Pass --all to include offline.\\n\"",
                     compared("stdout of the tool", "list_empty.stdout")},
       .absent = {"D-10"}},
      {.name = "list_hint_truncated",
       .fault = "list_hint_truncated",
       .failing_case = "golden_list_empty",
       .message = with_required(
           "list_empty stderr should contain the D-10 hint, got: No online live agents.\n",
           {"No online live agents. Pass --all to include offline."}, "stderr of the tool")},
      {.name = "list_hint_lower_case",
       .fault = "lower_case_stderr@list_empty",
       .failing_case = "golden_list_empty",
       .message = with_required(
           "list_empty stderr should contain the D-10 hint, got: no online live agents. "
           "pass --all to include offline.\n",
           {"No online live agents. Pass --all to include offline."}, "stderr of the tool")},
      // Ill-formed bytes in a reported stream: one U+FFFD per maximal subpart.
      {.name = "list_hint_missing_ill_formed_utf8",
       .fault = "list_hint_ill_formed_only",
       .failing_case = "golden_list_empty",
       .message = with_required("list_empty stderr should contain the D-10 hint, got: no hint: "
                                "x\xEF\xBF\xBDy\xEF\xBF\xBDz\xEF\xBF\xBD\n",
                                {"No online live agents. Pass --all to include offline."},
                                "stderr of the tool")},
      // Ill-formed bytes beside a required text: the text is still found.
      {.name = "list_hint_beside_ill_formed_utf8", .fault = "stderr_ill_formed_beside@list_empty"},

      // golden_list_psyches_empty
      {.name = "list_psyches_without_full_stop",
       .fault = "psyches_no_full_stop",
       .failing_case = "golden_list_psyches_empty",
       .message = with_required(
           "list_psyches_empty stderr should contain 'No psyche agents.', got: No psyche agents\n",
           {"No psyche agents."}, "stderr of the tool")},
      {.name = "list_psyches_text_on_stdout",
       .fault = "swap_streams@list_psyches_empty",
       .failing_case = "golden_list_psyches_empty",
       .message =
           with_required("list_psyches_empty stderr should contain 'No psyche agents.', got: ",
                         {"No psyche agents."}, "stderr of the tool")},
      {.name = "list_psyches_beside_ill_formed_utf8",
       .fault = "stderr_ill_formed_beside@list_psyches_empty"},

      // golden_unknown_cmd: the word first, then usage text.
      {.name = "unknown_cmd_usage_without_word",
       .fault = "unknown_usage_without_word",
       .failing_case = "golden_unknown_cmd",
       .message = with_required(
           "unknown_cmd stderr should mention 'foobar', got: Usage: vesk live <COMMAND>\n",
           {"foobar"}, "stderr of the tool")},
      {.name = "unknown_cmd_usage_lower_case",
       .fault = "unknown_usage_lower_case",
       .failing_case = "golden_unknown_cmd",
       .message = with_required(
           "unknown_cmd stderr should contain usage info, got: error: 'foobar' is not a live "
           "command\nusage: vesk live <COMMAND>\n",
           {"unrecognized subcommand", "Usage"}, "stderr of the tool")},
      {.name = "unknown_cmd_usage_alone_passes", .fault = "unknown_usage_alone"},
      {.name = "unknown_cmd_unrecognized_alone_passes", .fault = "unknown_unrecognized_alone"},
      {.name = "unknown_cmd_texts_on_stdout",
       .fault = "swap_streams@unknown_cmd",
       .failing_case = "golden_unknown_cmd",
       .message = with_required("unknown_cmd stderr should mention 'foobar', got: ", {"foobar"},
                                "stderr of the tool")},

      // golden_pulse_wait_too_short
      {.name = "pulse_wait_message_lower_case",
       .fault = "lower_case_stderr@pulse_wait_too_short",
       .failing_case = "golden_pulse_wait_too_short",
       .message = with_required(
           "pulse_wait_too_short stderr should contain minimum period message, got: error: "
           "minimum pulse period is 60 seconds (got 10)\n",
           {"Minimum pulse period is 60 seconds"}, "stderr of the tool")},
      {.name = "pulse_wait_message_on_stdout",
       .fault = "swap_streams@pulse_wait_too_short",
       .failing_case = "golden_pulse_wait_too_short",
       .message =
           with_required("pulse_wait_too_short stderr should contain minimum period message, got: ",
                         {"Minimum pulse period is 60 seconds"}, "stderr of the tool")},

      // golden_psyche_download_none
      {.name = "download_none_space_after_colon",
       .fault = "download_none_space_after_colon",
       .failing_case = "golden_psyche_download_none",
       .message =
           with_required("psyche_download_none stderr should contain 'NO-CONTEXT:testid', got: "
                         "NO-CONTEXT: testid\n",
                         {"NO-CONTEXT:testid"}, "stderr of the tool")},
      {.name = "download_none_tag_on_stdout",
       .fault = "swap_streams@psyche_download_none",
       .failing_case = "golden_psyche_download_none",
       .message =
           with_required("psyche_download_none stderr should contain 'NO-CONTEXT:testid', got: ",
                         {"NO-CONTEXT:testid"}, "stderr of the tool")},

      // golden_clear_psyche_none judges the exit code alone.
      {.name = "clear_psyche_any_output_passes",
       .fault = "large_streams_only@clear_psyche_none",
       .time_limit = kLargeOutputTimeLimit},

      // golden_context_save: existence, a UTF-8 read, then the summary.
      {.name = "context_not_saved",
       .fault = "context_not_saved",
       .failing_case = "golden_context_save",
       .message = "context-save should create qel/psyches/tracked/agents/testid/live_context.md"},
      {.name = "context_saved_under_home_not_qel_home",
       .fault = "context_saved_under_home",
       .failing_case = "golden_context_save",
       .message = "context-save should create qel/psyches/tracked/agents/testid/live_context.md"},
      {.name = "context_path_is_directory",
       .fault = "context_directory",
       .failing_case = "golden_context_save",
       .fragments = {"cannot read ",
                     "/.qel/psyches/tracked/agents/testid/live_context.md: Is a directory"},
       .absent = {"should create"}},
      // A dangling link is an entry: it passes the existence check and fails the read.
      {.name = "context_path_is_dangling_link",
       .fault = "context_dangling_link",
       .failing_case = "golden_context_save",
       .fragments =
           {"cannot read ",
            "/.qel/psyches/tracked/agents/testid/live_context.md: No such file or directory"},
       .absent = {"should create"}},
      // A named pipe where the file belongs: a read error, not a suite that
      // waits for a writer forever.
      {.name = "context_path_is_named_pipe",
       .fault = "context_named_pipe",
       .failing_case = "golden_context_save",
       .fragments = {"cannot read ",
                     "/.qel/psyches/tracked/agents/testid/live_context.md: not a regular file"}},
      {.name = "context_ill_formed_utf8",
       .fault = "context_ill_formed",
       .failing_case = "golden_context_save",
       .fragments =
           {"/.qel/psyches/tracked/agents/testid/live_context.md as text: it is not valid UTF-8"}},
      {.name = "context_summary_upper_case",
       .fault = "context_upper_case",
       .failing_case = "golden_context_save",
       .message = with_required(
           "context file should contain 'inline-summary', got: # Context\nINLINE-SUMMARY\n",
           {"inline-summary"},
           "the file .qel/psyches/tracked/agents/testid/live_context.md in the sandbox home")},
      {.name = "context_summary_alone_passes", .fault = "context_summary_alone"},

      // golden_psyche_download_exists
      {.name = "download_context_on_stderr",
       .fault = "swap_streams@psyche_download_exists",
       .failing_case = "golden_psyche_download_exists",
       .message = with_required(
           "psyche_download_exists stdout should contain 'test context', got: ", {"test context"},
           "stdout of the tool")},
      {.name = "download_context_capitalised",
       .fault = "download_capitalised",
       .failing_case = "golden_psyche_download_exists",
       .message = with_required(
           "psyche_download_exists stdout should contain 'test context', got: Test context\n",
           {"test context"}, "stdout of the tool")},
      {.name = "download_beside_ill_formed_utf8",
       .fault = "stdout_ill_formed_beside@psyche_download_exists"},

      // fork_no_context_exits_1
      {.name = "fork_no_context_exit_2_shows_stderr",
       .fault = "exit_2@fork_no_context",
       .failing_case = "fork_no_context_exits_1",
       .message = kNoText + "2\n  right (expected): 1" +
                  tool_stderr("error: NO_CONTEXT:ghost-src has no saved context\\n", 49)},
      {.name = "fork_no_context_tag_on_stdout",
       .fault = "swap_streams@fork_no_context",
       .failing_case = "fork_no_context_exits_1",
       .message =
           with_required("fork_no_context stderr should contain 'NO_CONTEXT:ghost-src', got: ",
                         {"NO_CONTEXT:ghost-src"}, "stderr of the tool")},
      {.name = "fork_no_context_tag_lower_case",
       .fault = "lower_case_stderr@fork_no_context",
       .failing_case = "fork_no_context_exits_1",
       .message = with_required(
           "fork_no_context stderr should contain 'NO_CONTEXT:ghost-src', got: error: "
           "no_context:ghost-src has no saved context\n",
           {"NO_CONTEXT:ghost-src"}, "stderr of the tool")},
      {.name = "fork_no_context_tag_among_lines_passes", .fault = "fork_tag_among_lines"},

      // fork_invalid_src_id_rejected
      {.name = "fork_invalid_src_exit_0",
       .fault = "exit_0@fork_invalid_src",
       .failing_case = "fork_invalid_src_id_rejected",
       .message = kNoText + "0\n  right (expected): 1" +
                  tool_stderr("error: INVALID_SRC: ../etc/passwd\\n", 34)},
      {.name = "fork_invalid_src_empty_stderr",
       .fault = "empty_stderr@fork_invalid_src",
       .failing_case = "fork_invalid_src_id_rejected",
       .message = with_required("fork_invalid_src stderr should contain 'INVALID_SRC:', got: ",
                                {"INVALID_SRC:"}, "stderr of the tool")},
      {.name = "fork_invalid_src_tag_on_stdout",
       .fault = "swap_streams@fork_invalid_src",
       .failing_case = "fork_invalid_src_id_rejected",
       .message = with_required("fork_invalid_src stderr should contain 'INVALID_SRC:', got: ",
                                {"INVALID_SRC:"}, "stderr of the tool")},
      {.name = "fork_invalid_src_bare_tag_passes", .fault = "fork_bare_invalid_tag"},
      {.name = "fork_invalid_src_beside_ill_formed_utf8",
       .fault = "stderr_ill_formed_beside@fork_invalid_src"},

      // pick_spec_zero_agents_emits_prompt_new
      {.name = "prompt_new_exit_2_quotes_stderr",
       .fault = "prompt_new_usage_exit_2",
       .failing_case = "pick_spec_zero_agents_emits_prompt_new",
       .message =
           exit_mismatch("pick-spec should exit 0; stderr=error: unexpected argument\nUsage: "
                         "vesk live pick-spec [OPTIONS]\n") +
           "2\n  right (expected): 0" +
           tool_stderr("error: unexpected argument\\nUsage: vesk live pick-spec [OPTIONS]\\n", 64)},
      {.name = "prompt_new_log_line_quoted_and_escaped",
       .fault = "prompt_new_escaped_log",
       .failing_case = "pick_spec_zero_agents_emits_prompt_new",
       .fragments = {"invalid JSON: ", "line 1",
                     " \xE2\x80\x94 stdout: \"log: \\\"quoted\\\" \\\\ path\\tend\\n{\\\"kind\\\":"
                     "\\\"prompt-new\\\"}\\n\""}},
      {.name = "prompt_new_empty_stdout",
       .fault = "stdout_empty@pick_prompt_new",
       .failing_case = "pick_spec_zero_agents_emits_prompt_new",
       .fragments = {"invalid JSON: ", " \xE2\x80\x94 stdout: \"\""}},
      {.name = "prompt_new_document_on_stderr",
       .fault = "swap_streams@pick_prompt_new",
       .failing_case = "pick_spec_zero_agents_emits_prompt_new",
       .fragments = {"invalid JSON: parse error at line 1, column 1: ",
                     " \xE2\x80\x94 stdout: \"\""}},
      {.name = "prompt_new_byte_order_mark",
       .fault = "stdout_bom@pick_prompt_new",
       .failing_case = "pick_spec_zero_agents_emits_prompt_new",
       .fragments = {"invalid JSON: ",
                     " \xE2\x80\x94 stdout: \"\xEF\xBB\xBF{\\\"kind\\\":\\\"prompt-new\\\""}},
      {.name = "prompt_new_two_documents",
       .fault = "stdout_twice@pick_prompt_new",
       .failing_case = "pick_spec_zero_agents_emits_prompt_new",
       .fragments = {"invalid JSON: ", "line 2"}},
      {.name = "prompt_new_top_level_array",
       .fault = "stdout_top_level_array@pick_prompt_new",
       .failing_case = "pick_spec_zero_agents_emits_prompt_new",
       .message = kNoText + "Null\n  right (expected): String(\"prompt-new\")" + at("/kind")},
      {.name = "prompt_new_white_space_around_passes",
       .fault = "stdout_white_space_around@pick_prompt_new"},
      {.name = "prompt_new_ill_formed_in_string_passes",
       .fault = "stdout_ill_formed_in_json_string@pick_prompt_new"},
      {.name = "prompt_new_kind_case",
       .fault = "prompt_new_kind_case",
       .failing_case = "pick_spec_zero_agents_emits_prompt_new",
       .message = kNoText + "String(\"Prompt-New\")\n  right (expected): String(\"prompt-new\")" +
                  at("/kind")},
      {.name = "prompt_new_options_missing",
       .fault = "prompt_new_options_missing",
       .failing_case = "pick_spec_zero_agents_emits_prompt_new",
       .message = "options array" + at("/options")},
      {.name = "prompt_new_options_object",
       .fault = "prompt_new_options_object",
       .failing_case = "pick_spec_zero_agents_emits_prompt_new",
       .message = "options array" + at("/options")},
      {.name = "prompt_new_four_options",
       .fault = "prompt_new_four_options",
       .failing_case = "pick_spec_zero_agents_emits_prompt_new",
       .message = exit_mismatch("prompt-new surfaces top-3 starters") + "4\n  right (expected): 3" +
                  at("/options")},
      {.name = "prompt_new_two_options",
       .fault = "prompt_new_two_options",
       .failing_case = "pick_spec_zero_agents_emits_prompt_new",
       .message = exit_mismatch("prompt-new surfaces top-3 starters") + "2\n  right (expected): 3" +
                  at("/options")},
      {.name = "prompt_new_label_case",
       .fault = "prompt_new_label_case",
       .failing_case = "pick_spec_zero_agents_emits_prompt_new",
       .message = kNoText +
                  "String(\"Repo-bug-handler\")\n  right (expected): String(\"repo-bug-handler\")" +
                  at("/options/0/label")},
      {.name = "prompt_new_label_number",
       .fault = "prompt_new_label_number",
       .failing_case = "pick_spec_zero_agents_emits_prompt_new",
       .message = kNoText + "Number(7)\n  right (expected): String(\"repo-bug-handler\")" +
                  at("/options/0/label")},
      {.name = "prompt_new_free_members_pass", .fault = "prompt_new_free_members"},

      // pick_spec_resolve_invalid_id_returns_error
      {.name = "resolve_exit_1_with_valid_document",
       .fault = "exit_1@pick_resolve",
       .failing_case = "pick_spec_resolve_invalid_id_returns_error",
       .message = kNoText + "1\n  right (expected): 0" + tool_stderr("", 0)},
      {.name = "resolve_trailing_log_line",
       .fault = "stdout_log_line_after@pick_resolve",
       .failing_case = "pick_spec_resolve_invalid_id_returns_error",
       .fragments = {"valid JSON on resolve: ", "line 2"}},
      {.name = "resolve_document_on_stderr",
       .fault = "swap_streams@pick_resolve",
       .failing_case = "pick_spec_resolve_invalid_id_returns_error",
       .fragments = {"valid JSON on resolve: parse error at line 1, column 1: "}},
      {.name = "resolve_kind_case",
       .fault = "resolve_kind_case",
       .failing_case = "pick_spec_resolve_invalid_id_returns_error",
       .message =
           kNoText + "String(\"Resolve\")\n  right (expected): String(\"resolve\")" + at("/kind")},
      {.name = "resolve_error_null",
       .fault = "resolve_error_null",
       .failing_case = "pick_spec_resolve_invalid_id_returns_error",
       .message = "invalid id should set error field; got Object {\"kind\": String(\"resolve\"), "
                  "\"id\": String(\"../etc/passwd\"), \"error\": Null}" +
                  at("/error")},
      {.name = "resolve_error_number",
       .fault = "resolve_error_number",
       .failing_case = "pick_spec_resolve_invalid_id_returns_error",
       .message = "invalid id should set error field; got Object {\"kind\": String(\"resolve\"), "
                  "\"id\": String(\"../etc/passwd\"), \"error\": Number(404)}" +
                  at("/error")},
      {.name = "resolve_error_object",
       .fault = "resolve_error_object",
       .failing_case = "pick_spec_resolve_invalid_id_returns_error",
       .fragments = {"invalid id should set error field; got Object {",
                     "\"error\": Object {\"text\": String(\"bad id\")}}", at("/error")}},
      {.name = "resolve_error_missing",
       .fault = "resolve_error_missing",
       .failing_case = "pick_spec_resolve_invalid_id_returns_error",
       .message = "invalid id should set error field; got Object {\"kind\": String(\"resolve\"), "
                  "\"id\": String(\"../etc/passwd\")}" +
                  at("/error")},
      {.name = "resolve_error_empty_passes", .fault = "resolve_error_empty"},

      // pick_spec_one_offline_agent_emits_auto
      {.name = "auto_exit_1_with_valid_document",
       .fault = "exit_1@pick_auto",
       .failing_case = "pick_spec_one_offline_agent_emits_auto",
       .message = kNoText + "1\n  right (expected): 0" + tool_stderr("", 0)},
      {.name = "auto_trailing_log_line",
       .fault = "stdout_log_line_after@pick_auto",
       .failing_case = "pick_spec_one_offline_agent_emits_auto",
       .fragments = {"valid JSON on auto: "}},
      {.name = "auto_document_on_stderr",
       .fault = "swap_streams@pick_auto",
       .failing_case = "pick_spec_one_offline_agent_emits_auto",
       .fragments = {"valid JSON on auto: parse error at line 1, column 1: "}},
      {.name = "auto_kind_pick",
       .fault = "auto_kind_pick",
       .failing_case = "pick_spec_one_offline_agent_emits_auto",
       .message = kNoText + "String(\"pick\")\n  right (expected): String(\"auto\")" + at("/kind")},
      {.name = "auto_id_null",
       .fault = "auto_id_null",
       .failing_case = "pick_spec_one_offline_agent_emits_auto",
       .message = kNoText + "Null\n  right (expected): String(\"doyle\")" + at("/id")},
      {.name = "auto_id_missing",
       .fault = "auto_id_missing",
       .failing_case = "pick_spec_one_offline_agent_emits_auto",
       .message = kNoText + "Null\n  right (expected): String(\"doyle\")" + at("/id")},
      {.name = "auto_id_case",
       .fault = "auto_id_case",
       .failing_case = "pick_spec_one_offline_agent_emits_auto",
       .message = kNoText + "String(\"Doyle\")\n  right (expected): String(\"doyle\")" + at("/id")},
      {.name = "auto_white_space_around_passes", .fault = "stdout_white_space_around@pick_auto"},

      // pick_spec_three_offline_agents_emits_pick_sorted_by_recency
      {.name = "pick_exit_1_with_valid_document",
       .fault = "exit_1@pick_pick",
       .failing_case = "pick_spec_three_offline_agents_emits_pick_sorted_by_recency",
       .message = kNoText + "1\n  right (expected): 0" + tool_stderr("", 0)},
      {.name = "pick_log_line_before",
       .fault = "stdout_log_line_before@pick_pick",
       .failing_case = "pick_spec_three_offline_agents_emits_pick_sorted_by_recency",
       .fragments = {"valid JSON on pick: "}},
      {.name = "pick_document_on_stderr",
       .fault = "swap_streams@pick_pick",
       .failing_case = "pick_spec_three_offline_agents_emits_pick_sorted_by_recency",
       .fragments = {"valid JSON on pick: parse error at line 1, column 1: "}},
      {.name = "pick_kind_case",
       .fault = "pick_kind_case",
       .failing_case = "pick_spec_three_offline_agents_emits_pick_sorted_by_recency",
       .message = kNoText + "String(\"Pick\")\n  right (expected): String(\"pick\")" + at("/kind")},
      {.name = "pick_registry_order_kept",
       .fault = "pick_registry_order",
       .failing_case = "pick_spec_three_offline_agents_emits_pick_sorted_by_recency",
       .message = kNoText + "String(\"deployah\")\n  right (expected): String(\"doyle\")" +
                  at("/options/0/label")},
      {.name = "pick_second_label_case",
       .fault = "pick_second_label_case",
       .failing_case = "pick_spec_three_offline_agents_emits_pick_sorted_by_recency",
       .message = kNoText + "String(\"Todlando\")\n  right (expected): String(\"todlando\")" +
                  at("/options/1/label")},
      {.name = "pick_third_label_missing",
       .fault = "pick_third_label_missing",
       .failing_case = "pick_spec_three_offline_agents_emits_pick_sorted_by_recency",
       .message =
           kNoText + "Null\n  right (expected): String(\"deployah\")" + at("/options/2/label")},
      {.name = "pick_two_options",
       .fault = "pick_two_options",
       .failing_case = "pick_spec_three_offline_agents_emits_pick_sorted_by_recency",
       .message = kNoText + "2\n  right (expected): 3" + at("/options")},
      {.name = "pick_options_object",
       .fault = "pick_options_object",
       .failing_case = "pick_spec_three_offline_agents_emits_pick_sorted_by_recency",
       .message = "options array" + at("/options")},
      {.name = "pick_description_full_stop",
       .fault = "pick_description_full_stop",
       .failing_case = "pick_spec_three_offline_agents_emits_pick_sorted_by_recency",
       .message =
           "description should end with ' ago': 3 hours ago." + at("/options/0/description")},
      {.name = "pick_description_trailing_blank",
       .fault = "pick_description_trailing_blank",
       .failing_case = "pick_spec_three_offline_agents_emits_pick_sorted_by_recency",
       .message =
           "description should end with ' ago': 3 hours ago " + at("/options/0/description")},
      {.name = "pick_description_no_blank",
       .fault = "pick_description_no_blank",
       .failing_case = "pick_spec_three_offline_agents_emits_pick_sorted_by_recency",
       .message = "description should end with ' ago': 3 hoursago" + at("/options/0/description")},
      {.name = "pick_description_number",
       .fault = "pick_description_number",
       .failing_case = "pick_spec_three_offline_agents_emits_pick_sorted_by_recency",
       .fragments = {"Number(3)", at("/options/0/description")},
       .absent = {"should end with"}},
      {.name = "pick_short_description_passes", .fault = "pick_description_short"},

      // pick_spec_all_online_agents_emits_all_live
      {.name = "all_live_exit_1_quotes_stderr",
       .fault = "all_live_exit_1",
       .failing_case = "pick_spec_all_online_agents_emits_all_live",
       .message =
           exit_mismatch("pick-spec should exit 0; stderr=warning: stale record \"doyle\"\n") +
           "1\n  right (expected): 0" + tool_stderr("warning: stale record \\\"doyle\\\"\\n", 30)},
      {.name = "all_live_trailing_log_line",
       .fault = "stdout_log_line_after@pick_all_live",
       .failing_case = "pick_spec_all_online_agents_emits_all_live",
       .fragments = {"valid JSON on all-live: "}},
      {.name = "all_live_document_on_stderr",
       .fault = "swap_streams@pick_all_live",
       .failing_case = "pick_spec_all_online_agents_emits_all_live",
       .fragments = {"valid JSON on all-live: parse error at line 1, column 1: "}},
      {.name = "all_live_kind_underscore",
       .fault = "all_live_kind_underscore",
       .failing_case = "pick_spec_all_online_agents_emits_all_live",
       .message = exit_mismatch("every known agent online \xE2\x86\x92 all-live") +
                  "String(\"all_live\")\n  right (expected): String(\"all-live\")" + at("/kind")},
      {.name = "all_live_two_options",
       .fault = "all_live_two_options",
       .failing_case = "pick_spec_all_online_agents_emits_all_live",
       .message = kNoText + "2\n  right (expected): 1" + at("/options")},
      {.name = "all_live_options_not_array",
       .fault = "all_live_options_text",
       .failing_case = "pick_spec_all_online_agents_emits_all_live",
       .message = "options array" + at("/options")},
      {.name = "all_live_label_lower_case",
       .fault = "all_live_label_lower_case",
       .failing_case = "pick_spec_all_online_agents_emits_all_live",
       .message = exit_mismatch("D-08 prefix convention") +
                  "String(\"fork doyle\")\n  right (expected): String(\"Fork doyle\")" +
                  at("/options/0/label")},
      {.name = "all_live_label_colon",
       .fault = "all_live_label_colon",
       .failing_case = "pick_spec_all_online_agents_emits_all_live",
       .fragments = {exit_mismatch("D-08 prefix convention") + "String(\"Fork: doyle\")",
                     at("/options/0/label")}},
      {.name = "all_live_label_bare_id",
       .fault = "all_live_label_bare_id",
       .failing_case = "pick_spec_all_online_agents_emits_all_live",
       .fragments = {exit_mismatch("D-08 prefix convention") + "String(\"doyle\")",
                     at("/options/0/label")}},
      {.name = "all_live_description_capital",
       .fault = "all_live_description_capital",
       .failing_case = "pick_spec_all_online_agents_emits_all_live",
       .message = "description: Live (pid 1)" + at("/options/0/description")},
      {.name = "all_live_description_bare_word",
       .fault = "all_live_description_bare",
       .failing_case = "pick_spec_all_online_agents_emits_all_live",
       .message = "description: live" + at("/options/0/description")},
      {.name = "all_live_description_missing",
       .fault = "all_live_description_missing",
       .failing_case = "pick_spec_all_online_agents_emits_all_live",
       .fragments = {"Null", at("/options/0/description")},
       .absent = {"description: "}},
      {.name = "all_live_body_addendum_null",
       .fault = "all_live_body_addendum_null",
       .failing_case = "pick_spec_all_online_agents_emits_all_live",
       .message = "D-06: no body_addendum" + at("/body_addendum")},
      {.name = "all_live_body_addendum_text",
       .fault = "all_live_body_addendum_text",
       .failing_case = "pick_spec_all_online_agents_emits_all_live",
       .message = "D-06: no body_addendum" + at("/body_addendum")},
      {.name = "all_live_body_addendum_in_option_passes",
       .fault = "all_live_body_addendum_in_option"},

      // Runner edge cases that must neither hang nor change a verdict.
      {.name = "tool_reading_stdin_sees_its_end", .fault = "reads_stdin@pick_resolve"},
      {.name = "large_streams_around_required_text_pass",
       .fault = "large_streams_around@list_psyches_empty",
       .time_limit = kLargeOutputTimeLimit},
  };
  // The order of the rows decides nothing but the order in the test list, since no row relies on
  // the run of another. A row may therefore be moved or removed freely, as long as it stays with
  // the comment that explains its group.
  return table;
}

// Puts the golden exit code of `case_name` into a fragment. If that code were 2, "77\n  right
// (expected): {golden}" would become "77\n  right (expected): 2". The table thus holds no copy of
// the golden values, and a changed golden exit code needs no edit here. The text is taken by
// value, altered and returned, so the row in the table keeps its placeholder.
std::string filled(std::string text, const std::string& case_name) {
  const std::string placeholder = "{golden}";
  // One search, so one replacement: a second "{golden}" in the same fragment would stay as it is
  // and the fragment would then not be found. The rows hold at most one per fragment. Inside this
  // function the variable hides the function at() defined above.
  const std::size_t at = text.find(placeholder);
  // The golden exit code is looked up only for a text that asks for it. Fragments of the pick-spec
  // cases, which write their expected values out, pass through without any lookup.
  if (at != std::string::npos) {
    // The suite's case name and the golden name are not the same thing, hence the translation by
    // golden_name_of() before the lookup. The number is written in decimal, just as the suite's
    // message shows it, and replaces the eight characters of the placeholder, braces included.
    text.replace(at, placeholder.size(),
                 std::to_string(golden_exit_code(golden_name_of(case_name))));
  }
  return text;
}

// Adds no state and no set-up; it exists to tie the test body to its parameter type. What a run
// needs is created inside the body, so scenarios share nothing through the fixture.
class FaultScenarioTest : public ::testing::TestWithParam<FaultScenario> {};

// The targeted case fails with its message; every other case passes; the
// exit status and summary agree; no sandbox is left in TMPDIR.
TEST_P(FaultScenarioTest, OnlyTheTargetedCaseFailsWithItsMessage) {
  // A reference is enough: GoogleTest keeps the parameter alive for as long as the test runs.
  const FaultScenario& scenario = GetParam();
  // Made before the run and kept until the end of the body, because both the run and the check
  // after it are given the same folders. Each scenario makes its own object, so the check looks at
  // what this run left and not at another's.
  const ScenarioFolders folders;
  // The fault and the time limit are the two settings that vary between rows; both come straight
  // from the table. The run is finished when this returns, and the checks below work on the stored
  // result without starting the suite again.
  const SuiteRun run =
      run_suite({.fault = scenario.fault, .time_limit = scenario.time_limit}, folders);

  // This covers the verdict on the suite as a whole; the texts are left to the rest of the body.
  // An empty failing_case is passed on as it is and stands for a run in which nothing may fail.
  // The result is the failing case's message, or none if there is no message to look at.
  const std::optional<std::string> reported =
      expect_only_failure(run, folders, scenario.failing_case);
  // Without a message the text checks have nothing to read, and using the empty optional would be
  // undefined. The test ends here with the result it has so far, so a row that sets texts but gets
  // no message does not have them checked.
  if (!reported) return;
  // Refers into `reported`, which lives to the end of the body, so no copy is made.
  const std::string& message = *reported;
  // The strictest check: an added line, a missing blank or a different quotation mark fails it. It
  // uses EXPECT and not ASSERT, so that the fragment and absence checks below still run and one
  // failing test reports all that differs.
  if (scenario.message) {
    EXPECT_EQ(message, *scenario.message);
  }
  // Each fragment is searched for from the start of the message, so neither their order nor the
  // distance between them is checked. {"cannot read ", "/.qel/...: Is a directory"} accepts any
  // sandbox path in the middle. Where two pieces must be adjacent, they have to be joined into one
  // fragment, as the exit-code rows do with the actual value, the expected value and the stderr
  // line.
  for (const std::string& fragment : scenario.fragments) {
    // Filled in at this point and not while the table is built, so that the golden value is looked
    // up when the scenario runs. Building the table, which also happens when the tests are merely
    // listed, then needs no golden exit code.
    const std::string expected = filled(fragment, scenario.failing_case);
    // find() returns npos when the text does not occur. An empty fragment would be found at
    // position 0 and so check nothing. The output shows the fragment after replacement, so a wrong
    // golden value can be seen beside the message it was compared with.
    EXPECT_NE(message.find(expected), std::string::npos)
        << "missing: " << expected << "\nin message:\n"
        << message;
  }
  // These texts are not passed through filled(), so "{golden}" would be searched for literally. An
  // empty string must not be listed: it is found at position 0 in any message and would fail the
  // row.
  for (const std::string& text : scenario.absent) {
    // For example, when live_context.md is a directory, the message has to be a read error;
    // finding "should create" in it would mean that the suite took the entry for a missing file.
    EXPECT_EQ(message.find(text), std::string::npos) << "unexpected: " << text << "\nin:\n"
                                                     << message;
  }
}

// Turns each row into a test of its own, which can be selected by name, as in
// Faults/FaultScenarioTest.OnlyTheTargetedCaseFailsWithItsMessage/list_empty_wrong_exit. ValuesIn
// copies the rows, so the temporary vector from scenarios() may go away afterwards. Two rows with
// the same name stop the test program when the tests are registered, before any of them has run.
INSTANTIATE_TEST_SUITE_P(Faults, FaultScenarioTest, ::testing::ValuesIn(scenarios()),
                         [](const ::testing::TestParamInfo<FaultScenario>& param) {
                           // Without this function GoogleTest would number the tests, and a row
                           // inserted in the middle would rename all those after it. The name
                           // serves for selecting a test, while PrintTo above supplies the fault
                           // shown as the parameter's value.
                           return param.param.name;
                         });

}  // namespace
}  // namespace golden_live_faults
