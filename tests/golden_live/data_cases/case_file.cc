/*
 * Turns the TOML text of one case into a `CaseFile`, or into the place and description of the
 * first problem met. `parse_case_file` parses the text and gives the root table to `read_case`,
 * which refuses unknown keys and then passes the node of each section to a helper. A helper
 * returns a finished value or throws `Wrong`, so no half-read case gets out; `parse_case_file`
 * catches it and returns its error. Patterns are checked last, because the names they may use
 * include the case's own redactions. The functions share no mutable state, so several files can be
 * read at once.
 */
#include "data_cases/case_file.h"

#include <toml++/toml.h>

#include <algorithm>
#include <initializer_list>
#include <limits>

#include "data_cases/fixture_folder.h"
#include "data_cases/placeholders.h"
#include "data_cases/windows_paths.h"
#include "system/paths.h"

namespace golden_live::data_cases {
namespace {

// Thrown inside this file only: the first thing wrong ends the reading.
struct Wrong {
  // Returned as it is by `parse_case_file`, so it must already hold the final place and text.
  CaseFileError error;
};

// Raises line and column to at least 1, since a default `source_region` holds zeros: an error
// about something absent from the file is then reported at 1:1 instead of 0:0.
FilePlace place_of(const toml::source_region& source) {
  return {static_cast<int>(std::max<toml::source_index>(source.begin.line, 1)),
          static_cast<int>(std::max<toml::source_index>(source.begin.column, 1))};
}

// `[[noreturn]]` lets a helper that returns a value end with this call, and lets the code after a
// failed check rely on the check having passed.
[[noreturn]] void wrong(const toml::source_region& source, std::string what) {
  throw Wrong{{place_of(source), std::move(what)}};
}

std::string type_name(const toml::node& node) {
  // The cases left to `default` are TOML's dates, times and date-times; a node inside a parsed
  // document has one of the types handled here.
  switch (node.type()) {
    case toml::node_type::table:
      return "a table";
    case toml::node_type::array:
      return "an array";
    case toml::node_type::string:
      return "a text";
    case toml::node_type::integer:
      return "an integer";
    case toml::node_type::floating_point:
      return "a decimal number";
    case toml::node_type::boolean:
      return "a boolean";
    default:
      return "a date or time";
  }
}

// Puts `key` between quotes and names the type found: for `cwd = 3` the message reads "'cwd' must
// be a text, not an integer". The place is that of the value, not of the key.
[[noreturn]] void wrong_type(const toml::node& node, std::string_view key,
                             std::string_view wanted) {
  wrong(node.source(),
        "'" + std::string(key) + "' must be " + std::string(wanted) + ", not " + type_name(node));
}

// Every key of `table` must be one of `known`: a misspelt key would
// otherwise be a check that silently never runs.
void only_known_keys(const toml::table& table, std::string_view where,
                     std::initializer_list<std::string_view> known) {
  // The error points at the key itself and lists the known ones in the order the caller gave them.
  // A table iterates in key order, so of two unknown keys the alphabetically first is reported,
  // wherever they stand in the file.
  for (const auto& [key, node] : table) {
    if (std::find(known.begin(), known.end(), key.str()) != known.end()) continue;
    std::string list;
    for (const std::string_view k : known) list += (list.empty() ? "" : ", ") + std::string(k);
    wrong(key.source(), "unknown key '" + std::string(key.str()) + "' " + std::string(where) +
                            " (known keys: " + list + ")");
  }
}

// The reference points into the parsed document, which `parse_case_file` keeps alive until
// `read_case` has returned; whatever goes into a `CaseFile` must be copied out of it.
const toml::table& table_or_wrong(const toml::node& node, std::string_view key) {
  if (const toml::table* table = node.as_table()) return *table;
  wrong_type(node, key, "a table");
}

std::string text_or_wrong(const toml::node& node, std::string_view key) {
  if (const auto* text = node.as_string()) return text->get();
  wrong_type(node, key, "a text");
}

// A text whose placeholders are checked now, so that a case never fails on
// one when it runs.
std::string template_or_wrong(const toml::node& node, std::string_view key) {
  // The text is returned with its placeholders still in it: they are only checked here, and the
  // values to fill them in belong to a run.
  std::string text = text_or_wrong(node, key);
  if (auto error = placeholder_error(text))
    wrong(node.source(), "'" + std::string(key) + "': " + *error);
  return text;
}

// `templates` chooses whether placeholders are checked in each element: `args` asks for it, while
// the `any_of` texts are taken literally. An empty array gives an empty vector, and a caller that
// needs an element checks for it.
std::vector<std::string> texts_or_wrong(const toml::node& node, std::string_view key,
                                        bool templates) {
  const toml::array* array = node.as_array();
  if (array == nullptr) wrong_type(node, key, "an array of texts");
  std::vector<std::string> texts;
  for (const toml::node& element : *array) {
    if (!element.is_string()) wrong_type(element, std::string(key) + "' element '", "a text");
    texts.push_back(templates ? template_or_wrong(element, key) : text_or_wrong(element, key));
  }
  return texts;
}

// Returns the path as written, without normalizing it. `empty_allowed` is for a place where the
// empty path has a meaning, the sandbox home itself.
std::string path_or_wrong(const toml::node& node, std::string_view key, bool empty_allowed) {
  std::string path = text_or_wrong(node, key);
  // Does not return, since `wrong` throws: the checks below need no `return` after it, and each
  // can assume that the earlier ones passed.
  const auto refuse = [&](std::string_view why) {
    wrong(node.source(), "'" + std::string(key) + "' = \"" + path + "\": " + std::string(why));
  };
  if (path.empty()) {
    if (empty_allowed) return path;
    refuse("a path inside the sandbox home is needed");
  }
  // A leading '/' would make the path absolute. ':' and '\' are refused anywhere in it, because on
  // Windows they can form a drive such as `C:` or separate parts, which the walk over '/' below
  // would not see. `front()` needs the empty path to be dealt with first.
  if (path.front() == '/' || path.find(':') != std::string::npos ||
      path.find('\\') != std::string::npos) {
    refuse("the path must be relative to the sandbox home, with '/' between its parts");
  }
  std::string_view rest = path;
  // Looks at one part at a time, so that only a whole part `..` is refused: `a/../b` gives `a`,
  // then `..`, and fails, while `a/..b` gives `a` and `..b` and passes. Even a path that would end
  // up inside the home, as `a/../b` does, is refused.
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    if (rest.substr(0, slash) == "..") refuse("the path must stay inside the sandbox home");
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  // Refused everywhere, so that a case file that runs on one system runs
  // on all.
  if (const std::optional<std::string> refused = windows_refuses(path)) refuse(*refused);
  return path;
}

// A required-text entry: a text, or a table of several texts (any one of
// them counts) with the case's own failure message.
TextRule text_rule_or_wrong(const toml::node& node, std::string_view key) {
  // A plain text is the short form of a table with one `any_of` text and no message, so later code
  // handles a single shape.
  if (const auto* text = node.as_string()) return {{text->get()}, {}};
  const toml::table* table = node.as_table();
  if (table == nullptr) wrong_type(node, std::string(key) + "' element '", "a text or a table");
  only_known_keys(*table, "in an element of '" + std::string(key) + "'", {"any_of", "message"});
  TextRule rule;
  if (const toml::node* any_of = table->get("any_of")) {
    rule.any_of = texts_or_wrong(*any_of, "any_of", false);
  }
  // Covers both a missing `any_of` and an empty array, as each leaves the vector empty. A rule
  // without a text could not be met by any output.
  if (rule.any_of.empty())
    wrong(node.source(),
          "an element of '" + std::string(key) + "' needs 'any_of', one text or more");
  if (const toml::node* message = table->get("message")) {
    rule.message = text_or_wrong(*message, "message");
  }
  return rule;
}

std::vector<TextRule> text_rules_or_wrong(const toml::node& node, std::string_view key) {
  const toml::array* array = node.as_array();
  if (array == nullptr) wrong_type(node, key, "an array");
  std::vector<TextRule> rules;
  for (const toml::node& element : *array) rules.push_back(text_rule_or_wrong(element, key));
  return rules;
}

// `golden = true` (the case's own golden file) or `golden = "name"`.
GoldenRef golden_or_wrong(const toml::node& node, const std::string& case_name) {
  if (const auto* named = node.as_string()) {
    const std::string& name = named->get();
    // The name is joined with an extension and looked up in the golden directory, so a separator,
    // a drive colon or a dot name could lead to another place.
    if (name.empty() || name.find_first_of("/\\:") != std::string::npos || name == "." ||
        name == "..") {
      wrong(node.source(), "'golden' names a file of the golden directory by its name alone");
    }
    // `named` is true even when the text equals the case's own name: writing the name out is what
    // makes the file one that must already exist.
    return {name, true, place_of(node.source())};
  }
  if (const auto* flag = node.as_boolean()) {
    // `golden = false` is an error and not a synonym for leaving the key out, so a case has one
    // way to say that it compares with no golden file.
    if (!flag->get())
      wrong(node.source(), "'golden' is true or the golden file's name; leave it out for none");
    return {case_name, false, place_of(node.source())};
  }
  wrong_type(node, "golden", "true or a text");
}

// Serves both `stdout` and `stderr`; `key` only goes into messages. An absent key leaves its
// member empty, and as `equals` is optional, `equals = ""` stays distinct from no `equals` at all.
StreamRules stream_rules_or_wrong(const toml::node& node, std::string_view key,
                                  const std::string& case_name) {
  const toml::table& table = table_or_wrong(node, key);
  only_known_keys(table, "in [" + std::string(key) + "]",
                  {"golden", "equals", "equals_message", "contains", "not_contains"});
  StreamRules rules;
  if (const toml::node* golden = table.get("golden"))
    rules.golden = golden_or_wrong(*golden, case_name);
  if (const toml::node* equals = table.get("equals"))
    rules.equals = text_or_wrong(*equals, "equals");
  if (const toml::node* message = table.get("equals_message")) {
    rules.equals_message = text_or_wrong(*message, "equals_message");
  }
  if (const toml::node* contains = table.get("contains")) {
    rules.contains = text_rules_or_wrong(*contains, "contains");
  }
  if (const toml::node* absent = table.get("not_contains")) {
    rules.not_contains = text_rules_or_wrong(*absent, "not_contains");
  }
  return rules;
}

std::int32_t exit_code_or_wrong(const toml::node& node, std::string_view key) {
  const auto* integer = node.as_integer();
  if (integer == nullptr) wrong_type(node, key, "an integer");
  const std::int64_t value = integer->get();
  // TOML integers have 64 bits and `ExitRule` keeps 32. The check comes before the cast, which
  // would otherwise change the number silently: 4294967296 would become 0, an exit code that a
  // case may well expect.
  if (value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::int32_t>::max()) {
    wrong(node.source(), "'" + std::string(key) + "' is out of the range of an exit code");
  }
  return static_cast<std::int32_t>(value);
}

ExitRule exit_rule_or_wrong(const toml::node& node, const std::string& case_name) {
  // `exit = 3` is the short form of `[exit]` with `code = 3` and no message.
  if (node.is_integer()) return {exit_code_or_wrong(node, "exit"), {}};
  if (!node.is_table()) wrong_type(node, "exit", "an integer or a table");
  const toml::table& table = *node.as_table();
  only_known_keys(table, "in [exit]", {"code", "golden", "message"});
  const toml::node* code = table.get("code");
  const toml::node* golden = table.get("golden");
  // Equal results mean that both keys are there or neither is, and both are refused. From here on
  // exactly one pointer is set, so the `else` below can dereference `golden` without a check.
  if ((code == nullptr) == (golden == nullptr)) {
    wrong(node.source(), "[exit] needs either 'code' or 'golden'");
  }
  ExitRule rule{0, {}};
  if (code != nullptr) {
    rule.expected = exit_code_or_wrong(*code, "code");
  } else {
    rule.expected = golden_or_wrong(*golden, case_name);
  }
  if (const toml::node* message = table.get("message"))
    rule.message = text_or_wrong(*message, "message");
  return rule;
}

// `folder` is the one the case file lies in; `copy` paths are resolved against it. The order of
// the `[[fixture]]` tables is kept.
std::vector<Fixture> fixtures_or_wrong(const toml::node& node,
                                       const std::filesystem::path& folder) {
  const toml::array* array = node.as_array();
  if (array == nullptr) wrong_type(node, "fixture", "an array of tables ([[fixture]])");
  std::vector<Fixture> fixtures;
  for (const toml::node& element : *array) {
    const toml::table& table = table_or_wrong(element, "fixture");
    only_known_keys(table, "in [[fixture]]", {"path", "text", "copy"});
    const toml::node* text = table.get("text");
    const toml::node* copy = table.get("copy");
    // Exactly one of the two must be there, so a fixture is either a file with a text or a copied
    // folder, never a mix.
    if ((text == nullptr) == (copy == nullptr)) {
      wrong(element.source(), "[[fixture]] needs either 'text' or 'copy'");
    }
    Fixture fixture;
    const toml::node* path = table.get("path");
    if (path != nullptr) {
      // An empty or absent `path` is accepted for `copy` only, where it means the home itself; a
      // text needs a file name to be written to.
      fixture.path = path_or_wrong(*path, "path", copy != nullptr);
    } else if (text != nullptr) {
      wrong(element.source(), "[[fixture]] with 'text' needs 'path', the file it writes");
    }
    if (text != nullptr) fixture.text = template_or_wrong(*text, "text");
    if (copy != nullptr) {
      const std::string from = path_or_wrong(*copy, "copy", false);
      fixture.copy_from = folder / path_from_utf8(from);
      std::error_code error;
      // The `error_code` overload returns false instead of throwing, so a folder that is missing
      // or cannot be examined ends in a message with a place rather than in an exception that
      // `parse_case_file` does not catch.
      if (!std::filesystem::is_directory(fixture.copy_from, error)) {
        wrong(copy->source(), "'copy' = \"" + from + "\": no such folder beside the case file");
      }
      // `is_directory` follows links, so a link to a folder gets past the check above; links are
      // looked for separately, once the folder is known to be there.
      if (const std::optional<std::string> link = link_in_fixture_folder(folder, from)) {
        wrong(copy->source(), "'copy' = \"" + from + "\": " + *link +
                                  " is a link; a fixture folder holds folders and files only");
      }
    }
    fixtures.push_back(std::move(fixture));
  }
  return fixtures;
}

std::vector<FileRule> file_rules_or_wrong(const toml::node& node) {
  const toml::array* array = node.as_array();
  if (array == nullptr) wrong_type(node, "file", "an array of tables ([[file]])");
  std::vector<FileRule> rules;
  for (const toml::node& element : *array) {
    const toml::table& table = table_or_wrong(element, "file");
    only_known_keys(table, "in [[file]]",
                    {"path", "exists", "message", "equals", "contains", "not_contains"});
    FileRule rule;
    const toml::node* path = table.get("path");
    if (path == nullptr) wrong(element.source(), "[[file]] needs 'path', the file it checks");
    // Unlike the `path` of a copied fixture it may not be empty, since the rule is about a file
    // and not about the home.
    rule.path = path_or_wrong(*path, "path", false);
    if (const toml::node* exists = table.get("exists")) {
      const auto* flag = exists->as_boolean();
      if (flag == nullptr) wrong_type(*exists, "exists", "true or false");
      rule.exists = flag->get();
    }
    if (const toml::node* message = table.get("message"))
      rule.message = text_or_wrong(*message, "message");
    if (const toml::node* equals = table.get("equals"))
      rule.equals = text_or_wrong(*equals, "equals");
    if (const toml::node* contains = table.get("contains")) {
      rule.contains = text_rules_or_wrong(*contains, "contains");
    }
    if (const toml::node* absent = table.get("not_contains")) {
      rule.not_contains = text_rules_or_wrong(*absent, "not_contains");
    }
    // Such a rule contradicts itself: with the file absent there is nothing to compare. `message`
    // stays allowed, as it describes the file's presence. The check must follow the reading of all
    // the content keys.
    if (!rule.exists && (rule.equals || !rule.contains.empty() || !rule.not_contains.empty())) {
      wrong(element.source(),
            "[[file]] with exists = false can say nothing of the file's contents");
    }
    rules.push_back(std::move(rule));
  }
  return rules;
}

// Converts recursively and keeps integers apart from decimal numbers. TOML has no null, so no
// value written in a case file turns into a JSON null; dates and times have no JSON type and are
// refused even deep inside a table or array.
Json json_of(const toml::node& node) {
  if (const auto* text = node.as_string()) return Json(text->get());
  if (const auto* integer = node.as_integer()) return Json(integer->get());
  if (const auto* number = node.as_floating_point()) return Json(number->get());
  if (const auto* flag = node.as_boolean()) return Json(flag->get());
  if (const auto* array = node.as_array()) {
    // Made an array explicitly, so that an empty TOML array becomes `[]`; a default `Json` would
    // be null. The same goes for the empty object below.
    Json out = Json::array();
    for (const toml::node& element : *array) out.push_back(json_of(element));
    return out;
  }
  if (const auto* table = node.as_table()) {
    Json out = Json::object();
    for (const auto& [key, value] : *table) out[std::string(key.str())] = json_of(value);
    return out;
  }
  wrong(node.source(), "JSON has no dates or times: write the value as a text");
}

JsonRules json_rules_or_wrong(const toml::node& node) {
  const toml::table& table = table_or_wrong(node, "json");
  only_known_keys(table, "in [json]", {"invalid_message", "check"});
  JsonRules rules;
  // The default is set first and replaced only when the case gives a message. `[json]` without a
  // `check` is valid: it then asks only that stdout hold a JSON document.
  rules.invalid_message = "stdout should hold one JSON document";
  if (const toml::node* message = table.get("invalid_message")) {
    rules.invalid_message = text_or_wrong(*message, "invalid_message");
  }
  if (const toml::node* checks = table.get("check")) {
    const toml::array* array = checks->as_array();
    if (array == nullptr) wrong_type(*checks, "check", "an array of tables ([[json.check]])");
    for (const toml::node& element : *array) {
      const toml::table& check = table_or_wrong(element, "check");
      only_known_keys(check, "in a JSON check", {"pointer", "equals", "length", "message"});
      JsonRule rule;
      const toml::node* pointer = check.get("pointer");
      if (pointer == nullptr) wrong(element.source(), "a JSON check needs 'pointer'");
      rule.pointer = text_or_wrong(*pointer, "pointer");
      // Built only for its exception and then thrown away. A malformed pointer, such as `items/0`
      // without its leading '/', is thus reported at its place in the case file and not when the
      // check is run.
      try {
        (void)Json::json_pointer(rule.pointer);
      } catch (const Json::exception& error) {
        wrong(pointer->source(),
              "'pointer' = \"" + rule.pointer + "\" is no JSON Pointer: " + error.what());
      }
      const toml::node* equals = check.get("equals");
      const toml::node* length = check.get("length");
      // One test for each check: with both keys, or neither, it would be unclear what the member
      // must be.
      if ((equals == nullptr) == (length == nullptr)) {
        wrong(element.source(), "a JSON check needs either 'equals' or 'length'");
      }
      if (equals != nullptr) rule.equals = json_of(*equals);
      if (length != nullptr) {
        const auto* count = length->as_integer();
        if (count == nullptr) wrong_type(*length, "length", "an integer");
        // Must come before the cast to the unsigned `size_t`, where -1 would become a huge length
        // that no array has.
        if (count->get() < 0) wrong(length->source(), "'length' cannot be negative");
        rule.length = static_cast<std::size_t>(count->get());
      }
      if (const toml::node* message = check.get("message")) {
        rule.message = text_or_wrong(*message, "message");
      }
      rules.checks.push_back(std::move(rule));
    }
  }
  return rules;
}

std::vector<Redaction> redactions_or_wrong(const toml::node& node) {
  std::vector<Redaction> redactions;
  // The key is the redaction's name and the value its text; `make_redaction` judges both, and its
  // message is reported at the value. Names cannot repeat within the table, because TOML refuses
  // duplicate keys.
  for (const auto& [key, value] : table_or_wrong(node, "redact")) {
    auto made = make_redaction(std::string(key.str()), text_or_wrong(value, key.str()));
    if (!made) wrong(value.source(), made.error());
    redactions.push_back(std::move(made).value());
  }
  return redactions;
}

// Each text that holds patterns, checked now, so that a case never fails on
// an unknown name when it runs. `whole_lines`: matched line by line.
void check_pattern_text(const toml::node& node, std::string_view key,
                        std::span<const std::string> names, bool whole_lines) {
  const auto* text = node.as_string();
  // Elements of `contains` can be tables; these are skipped here, and `check_rule_patterns` looks
  // into them itself.
  if (text == nullptr) return;
  // The line reported in the message counts within the text, which may span several lines of the
  // case file, while the place of the error is where the text begins.
  if (auto error = pattern_error(text->get(), names, whole_lines)) {
    wrong(node.source(), "'" + std::string(key) + "', its line " + std::to_string(error->line) +
                             ": " + error->what);
  }
}

// Works on the TOML nodes and not on the rules already built, because a `TextRule` no longer knows
// where its texts stood. `equals` is checked as whole lines, the other two as texts that may be
// found within the output.
void check_rule_patterns(const toml::table& table, std::span<const std::string> names) {
  if (const toml::node* equals = table.get("equals")) {
    check_pattern_text(*equals, "equals", names, true);
  }
  for (const char* key : {"contains", "not_contains"}) {
    // Indexing a table by a missing key gives an empty view, so `as_array` returns null and the
    // key is passed over.
    const toml::array* rules = table[key].as_array();
    if (rules == nullptr) continue;
    for (const toml::node& rule : *rules) {
      check_pattern_text(rule, key, names, false);
      // Handles the long form of an element, whose patterns are in `any_of`; `message` is no
      // pattern and is not checked.
      if (const toml::array* any_of =
              rule.as_table() ? (*rule.as_table())["any_of"].as_array() : nullptr) {
        for (const toml::node& text : *any_of) check_pattern_text(text, key, names, false);
      }
    }
  }
}

// Runs after the helpers have accepted the document, so a node of another type cannot be a mistake
// at this point and is simply skipped. A new key that holds patterns has to be added to this walk,
// or its errors would not be found at reading time.
void check_patterns(const toml::table& root, std::span<const std::string> names) {
  for (const char* stream : {"stdout", "stderr"}) {
    if (const toml::table* table = root[stream].as_table()) check_rule_patterns(*table, names);
  }
  if (const toml::array* files = root["file"].as_array()) {
    for (const toml::node& file : *files) {
      if (const toml::table* table = file.as_table()) check_rule_patterns(*table, names);
    }
  }
}

// The variables that keep the tool inside its sandbox: a case may not point
// them anywhere else, on any platform.
constexpr std::string_view kSandboxVariables[] = {
    "HOME",           "USERPROFILE",    "QEL_HOME",        "XDG_CONFIG_HOME", "XDG_DATA_HOME",
    "XDG_STATE_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "TMPDIR",          "TMP",
    "TEMP",           "APPDATA",        "LOCALAPPDATA"};

// Compares without regard to case, as Windows does with variable names: `Home` becomes `HOME` and
// is refused, on every system alike. Only a-z are changed, so the result does not depend on the
// locale.
bool sandbox_variable(std::string_view name) {
  const auto upper = [](std::string_view text) {
    std::string out(text);
    for (char& c : out) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
  };
  const std::string name_upper = upper(name);
  return std::find(std::begin(kSandboxVariables), std::end(kSandboxVariables), name_upper) !=
         std::end(kSandboxVariables);
}

CaseFile read_case(std::string_view name, const std::filesystem::path& path,
                   const toml::table& root, std::span<const std::string> shared_names) {
  // Comes first, so a misspelt key is reported as such and not as the absence of the key it was
  // meant to be: `arg = [...]` gives "unknown key 'arg'" rather than "'args' is missing".
  only_known_keys(root, "at the top of the case file",
                  {"args", "cwd", "env", "start_failure", "fixture", "exit", "stdout", "stderr",
                   "file", "json", "redactions", "redact"});
  CaseFile file;
  file.name = std::string(name);
  file.path = path;
  const toml::node* args = root.get("args");
  if (args == nullptr) {
    // An absent key has no place of its own; the empty region is reported as 1:1. An empty array
    // is accepted and runs `live` without further words.
    wrong(toml::source_region{},
          "'args' is missing: the words after `live`, as in args = [\"list\"]");
  }
  file.args = texts_or_wrong(*args, "args", true);
  // Builds the default failure text from the words as written, placeholders included: `args =
  // ["list"]` gives "failed to run vesk live list". A `start_failure` key replaces it further
  // down, so this has to come before.
  std::string shown = "vesk live";
  for (const std::string& word : file.args) shown += " " + word;
  file.start_failure = "failed to run " + shown;
  if (const toml::node* cwd = root.get("cwd")) file.cwd = path_or_wrong(*cwd, "cwd", false);
  if (const toml::node* env = root.get("env")) {
    for (const auto& [key, value] : table_or_wrong(*env, "env")) {
      // '=' ends the name in an environment entry, so a name `A=B` with value `c` would be read
      // back as `A` with value `B=c`.
      if (key.str().empty() || key.str().find('=') != std::string_view::npos) {
        wrong(key.source(), "'" + std::string(key.str()) + "' cannot name an environment variable");
      }
      if (sandbox_variable(key.str())) {
        wrong(key.source(), "'" + std::string(key.str()) +
                                "' keeps the tool inside its sandbox home; a case cannot set it");
      }
      // Added only after both checks on the name, so `env` holds no variable that would move the
      // sandbox. The value may hold placeholders, the name may not.
      file.env.emplace_back(std::string(key.str()), template_or_wrong(value, key.str()));
    }
  }
  if (const toml::node* start = root.get("start_failure")) {
    file.start_failure = text_or_wrong(*start, "start_failure");
  }
  if (const toml::node* fixtures = root.get("fixture")) {
    file.fixtures = fixtures_or_wrong(*fixtures, path.parent_path());
  }
  if (const toml::node* exit = root.get("exit")) file.exit = exit_rule_or_wrong(*exit, file.name);
  if (const toml::node* out = root.get("stdout")) {
    file.stdout_rules = stream_rules_or_wrong(*out, "stdout", file.name);
  }
  if (const toml::node* err = root.get("stderr")) {
    file.stderr_rules = stream_rules_or_wrong(*err, "stderr", file.name);
  }
  if (const toml::node* files = root.get("file")) file.files = file_rules_or_wrong(*files);
  if (const toml::node* json = root.get("json")) file.json = json_rules_or_wrong(*json);
  if (const toml::node* flag = root.get("redactions")) {
    if (!flag->is_boolean()) wrong_type(*flag, "redactions", "true or false");
    file.redactions = flag->as_boolean()->get();
  }
  if (const toml::node* redact = root.get("redact")) {
    // Must be read after `redactions`. Without it no pattern would refer to the names, so the
    // table is refused even when it is empty, and also when `redactions = false` is written out.
    if (!file.redactions) {
      wrong(redact->source(), "[redact] needs redactions = true, which turns patterns on");
    }
    file.redact = redactions_or_wrong(*redact);
  }
  if (file.redactions) {
    // Shared names and the case's own form one list, which `check_patterns` sees through a span;
    // the vector therefore has to outlive that call. Without `redactions = true` the texts are
    // literal and are not checked as patterns.
    std::vector<std::string> names(shared_names.begin(), shared_names.end());
    for (const Redaction& redaction : file.redact) names.push_back(redaction.name);
    check_patterns(root, names);
  }
  return file;
}

}  // namespace

// Reports wrong input through the returned variant, whether the text is no TOML or is TOML of the
// wrong shape. Other exceptions, such as running out of memory, pass through to the caller.
std::variant<CaseFile, CaseFileError> parse_case_file(std::string_view name,
                                                      const std::filesystem::path& path,
                                                      std::string_view text,
                                                      std::span<const std::string> shared_names) {
  try {
    // The document lives in this block only, so the `CaseFile` returned from it holds copies and
    // no pointers into the tree.
    const toml::table root = toml::parse(text);
    return read_case(name, path, root, shared_names);
  } catch (const toml::parse_error& error) {
    // Syntax errors get the same form as errors of shape, so the caller need not tell them apart.
    return CaseFileError{place_of(error.source()), std::string(error.description())};
  } catch (const Wrong& wrong) {
    return wrong.error;
  }
}

}  // namespace golden_live::data_cases
