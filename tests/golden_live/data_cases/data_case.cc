/*
 * Runs a single case read from a case file: its fixtures go into a fresh sandbox home, the tool
 * runs there, and the outcome is compared with the file's rules. One set of placeholder values is
 * taken per run and shared by fixtures, environment values and arguments. The single ToolRun then
 * passes through the exit code, stream, file and JSON checks. When the file turns redactions on,
 * the text checks also get pattern values; otherwise they get a null pointer and compare
 * literally.
 */
#include "data_cases/data_case.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "check/failure.h"
#include "check/file_steps.h"
#include "data_cases/fixture_folder.h"
#include "data_cases/placeholders.h"
#include "golden/case_patterns.h"
#include "golden/exit_check.h"
#include "golden/golden_checks.h"
#include "golden/required_text.h"
#include "pick_spec/document.h"
#include "pick_spec/json_at.h"
#include "pick_spec/json_checks.h"
#include "sandbox/live_command.h"
#include "sandbox/run_or_fail.h"
#include "sandbox/sandbox_home.h"
#include "system/environment.h"
#include "system/paths.h"
#include "system/write_beneath.h"
#include "text/pattern_match.h"

namespace golden_live::data_cases {
namespace {

// The views borrow from `texts`, so the rule that owns the strings must outlive their use. Each
// caller here passes them straight into one check.
std::vector<std::string_view> views_of(const std::vector<std::string>& texts) {
  return {texts.begin(), texts.end()};
}

// `any_of` must hold at least one text, since front() of an empty vector is undefined. A default
// message names this first alternative even when the rule lists more.
std::string quoted_first(const TextRule& rule) { return "'" + rule.any_of.front() + "'"; }

// Each text rule's failure: the case's own message, else one that names the
// case, what was searched and the text; the searched text follows whole, as
// the built-in cases show it.
void check_text_rules(const std::string& text, const std::vector<TextRule>& contains,
                      const std::vector<TextRule>& not_contains, const std::string& label,
                      const std::string& searched, const PatternValues* patterns) {
  for (const TextRule& rule : contains) {
    // For a case `start`, its stdout and a rule with the text `ready`, the default reads "start
    // stdout should contain 'ready', got: ", and the searched text follows it.
    const std::string message = rule.message.empty()
                                    ? label + " should contain " + quoted_first(rule) + ", got: "
                                    : rule.message;
    check_contains(text, views_of(rule.any_of), searched, message + text, patterns);
  }
  for (const TextRule& rule : not_contains) {
    const std::string message =
        rule.message.empty() ? label + " should not contain " + quoted_first(rule) + ", got: "
                             : rule.message;
    check_lacks(text, views_of(rule.any_of), searched, message + text, patterns);
  }
}

// With `patterns`, `expected` is matched line by line, and a failure says
// which of its lines did not match.
void check_equals(std::string_view actual, const std::string& expected, const std::string& text,
                  const std::string& compared, const PatternValues* patterns) {
  // Stays empty in the literal comparison, so that the failure below names mismatched lines only
  // when patterns were used.
  std::string where;
  if (patterns != nullptr) {
    const std::optional<PatternMismatch> mismatch = pattern_mismatch(expected, actual, *patterns);
    if (!mismatch) return;
    where = mismatch_lines(*mismatch, "'equals'", 1, !expected.empty() && expected.back() == '\n');
  } else if (actual == expected) {
    return;
  }
  fail_check("exact text", with_lines_after(byte_equality_message(text, actual, expected),
                                            "\n  compared: " + compared + where));
}

// The golden check comes first, then the exact text, then the contained texts. The golden checks
// get just the run and the golden name, not `patterns`.
void check_stream(const ToolRun& run, const StreamRules& rules, const std::string& case_name,
                  bool is_stdout, const PatternValues* patterns) {
  const std::string stream = is_stdout ? "stdout" : "stderr";
  if (rules.golden) {
    if (is_stdout) {
      check_golden_stdout(run, rules.golden->name);
    } else {
      check_golden_stderr(run, rules.golden->name);
    }
  }
  const std::string searched = stream + " of the tool";
  if (rules.equals) {
    // Compares the raw bytes of the stream, whereas the contains rules further down search what
    // stdout_text() or stderr_text() returns.
    check_equals(
        is_stdout ? std::string_view(run.stdout_bytes) : std::string_view(run.stderr_bytes),
        *rules.equals, rules.equals_message, searched, patterns);
  }
  if (rules.contains.empty() && rules.not_contains.empty()) return;
  const std::string text = is_stdout ? run.stdout_text() : run.stderr_text();
  check_text_rules(text, rules.contains, rules.not_contains, case_name + " " + stream, searched,
                   patterns);
}

void check_file(const std::filesystem::path& home, const FileRule& rule,
                const std::string& case_name, const PatternValues* patterns) {
  // `rule.path` must be relative: joining an absolute path with `/` would drop `home` and look
  // outside the sandbox.
  const std::filesystem::path path = home / path_from_utf8(rule.path);
  // With an error code the status call reports instead of throwing. A path whose status cannot be
  // had then counts as absent.
  std::error_code ignored;
  // A link counts as an entry, as the built-in cases count it: a dangling
  // one then fails the read, not the existence check.
  const bool exists = std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
  if (exists != rule.exists) {
    // Reached only on a mismatch, so `rule.exists` tells which way it went: true means the entry
    // is missing, false means it was left behind.
    fail(!rule.message.empty() ? rule.message
         : rule.exists         ? case_name + " should create " + rule.path
                               : case_name + " should not leave " + rule.path);
  }
  // An entry that should be absent has no content to check. A rule that asks only for existence
  // stops here too, before anything is read, so it can also name a folder.
  if (!rule.exists || (!rule.equals && rule.contains.empty() && rule.not_contains.empty())) return;
  const std::string content = read_text_or_fail(path);
  const std::string where = "the file " + rule.path + " in the sandbox home";
  // The rule's message speaks of existence, so the content comparison is given an empty text in
  // its place.
  if (rule.equals) check_equals(content, *rule.equals, {}, where, patterns);
  check_text_rules(content, rule.contains, rule.not_contains, case_name + " " + rule.path, where,
                   patterns);
}

// The member a JSON Pointer names, as the built-in checks reach it: an
// array's element by its index, an object's member by its name.
JsonAt at_pointer(const Json& document, const std::string& pointer) {
  JsonAt at(document);
  // Starts past the leading '/'. An empty pointer never enters the loop and so names the whole
  // document.
  std::size_t begin = 1;
  // The bound is `<=` so that a trailing '/' still yields its last, empty token: "/a/" gives "a"
  // and then "", the member with the empty name.
  while (begin <= pointer.size()) {
    const std::size_t end = std::min(pointer.find('/', begin), pointer.size());
    std::string token = pointer.substr(begin, end - begin);
    // Unescapes "~1" to "/" and "~0" to "~" in one pass from the left. Stepping past each replaced
    // character matters: "~01" becomes "~1" and must not turn into "/" in a second step.
    for (std::size_t i = 0; (i = token.find('~', i)) != std::string::npos; ++i) {
      token.replace(i, 2, token.compare(i, 2, "~1") == 0 ? "/" : "~");
    }
    // An index is written in decimal without leading zeros: "0" and "10" qualify, "01" does not.
    // Even then it counts as an index only when the value reached is an array; in an object "10"
    // is a member name.
    const bool index = !token.empty() &&
                       token.find_first_not_of("0123456789") == std::string::npos &&
                       (token.size() == 1 || token.front() != '0');
    at = index && at.value().is_array() ? at[std::stoull(token)] : at.member(token);
    begin = end + 1;
  }
  return at;
}

void check_json(const ToolRun& run, const JsonRules& rules) {
  const Json document = pick_spec_document(run, rules.invalid_message);
  for (const JsonRule& rule : rules.checks) {
    const JsonAt at = at_pointer(document, rule.pointer);
    // A rule compares a value or, without `equals`, an array's length. The last branch
    // dereferences `length` untested, so a rule must have one of the two.
    if (rule.equals) {
      // Strings go to the text check, while numbers, booleans, null, arrays and objects are
      // compared as JSON values.
      if (rule.equals->is_string()) {
        check_text(at, rule.equals->get<std::string>(), rule.message);
      } else {
        check_json_eq(at, *rule.equals, rule.message);
      }
    } else {
      // The type is checked before the length, so that a value of another type fails with a
      // message that shows it.
      check_member(at, at.value().is_array(),
                   (rule.message.empty() ? "an array is expected here" : rule.message) + ", got " +
                       render(at.value()));
      check_length(at, *rule.length, rule.message);
    }
  }
}

// Every fixture is written beneath the home, never through a link.
void write_fixture(const std::filesystem::path& home, const Fixture& fixture,
                   const PlaceholderValues& values) {
  const std::filesystem::path target = path_from_utf8(fixture.path);
  // Placeholders are filled in inline text only. A copied folder keeps its files' bytes, so a
  // "${pid}" in one of them stays as it is.
  if (fixture.text) {
    value_or_fail(write_file_beneath(home, target, fill_placeholders(*fixture.text, values)));
    return;
  }
  copy_fixture_folder(fixture.copy_from, home, target);
}

}  // namespace

void run_data_case(const CaseFile& file) {
  // Set before anything else, because case_pattern_values reads the case's own redactions back
  // from the context after the run.
  current_case().set_patterns({file.redactions, file.redact});
  const SandboxHome home = sandbox_home();
  // Read once, so that "${now}" in a fixture and in an argument give the same time, however long
  // the fixtures take to write.
  const PlaceholderValues values{current_process_id(), std::chrono::system_clock::now()};
  for (const Fixture& fixture : file.fixtures) write_fixture(home.path(), fixture, values);

  Command command = live_command(home.path());
  if (file.cwd) {
    // The folder is made before the run, so a case need not have a fixture in it. Its path is used
    // as written, without placeholders.
    value_or_fail(make_directories_beneath(home.path(), path_from_utf8(*file.cwd)));
    command.current_dir(home.path() / path_from_utf8(*file.cwd));
  }
  for (const auto& [name, value] : file.env) command.env(name, fill_placeholders(value, values));
  for (const std::string& word : file.args) command.arg(fill_placeholders(word, values));
  const ToolRun run = run_or_fail(command, file.start_failure);

  // Golden files are read only now that the tool has run.
  if (file.exit) {
    // `expected` holds either a number or a reference to a golden file; std::get below would throw
    // on any other alternative.
    if (const auto* code = std::get_if<std::int32_t>(&file.exit->expected)) {
      check_exit_code(run, *code, file.exit->message);
    } else {
      check_golden_exit_code(run, std::get<GoldenRef>(file.exit->expected).name,
                             file.exit->message);
    }
  }
  // Built after the run because case_pattern_values takes its latest accepted time from the clock:
  // times the tool wrote during the run then lie before that end.
  const std::optional<PatternValues> pattern_values =
      file.redactions ? std::optional(case_pattern_values(current_case())) : std::nullopt;
  // Points into the optional above, which lives until the last check has returned.
  const PatternValues* patterns = pattern_values ? &*pattern_values : nullptr;
  check_stream(run, file.stdout_rules, file.name, true, patterns);
  check_stream(run, file.stderr_rules, file.name, false, patterns);
  for (const FileRule& rule : file.files) check_file(home.path(), rule, file.name, patterns);
  if (file.json) check_json(run, *file.json);
}

}  // namespace golden_live::data_cases
