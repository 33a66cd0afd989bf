#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "pick_spec/json_value.h"
#include "text/patterns.h"

namespace golden_live::data_cases {

/// Where something stands in a case file, counted from 1.
struct FilePlace {
  int line = 1;
  int column = 1;
};

/// A text the tool's output must hold (any one of `any_of`), or must not
/// hold (none of them). `message` is the case's own failure text, followed
/// by the whole searched text; empty: the default one.
struct TextRule {
  std::vector<std::string> any_of;
  std::string message;
};

/// A golden file a case compares with: `<name><extension>` in the golden
/// directory. Named in the case file (`golden = "list_empty"`) it must
/// exist when the run starts; else it is the case's own, which --bless
/// creates.
struct GoldenRef {
  std::string name;
  bool named = false;
  FilePlace place;
};

/// What a stream of the tool must be: compared with its golden file, equal
/// to a text, and holding or not holding texts, checked in that order.
struct StreamRules {
  std::optional<GoldenRef> golden;
  std::optional<std::string> equals;
  std::string equals_message;
  std::vector<TextRule> contains;
  std::vector<TextRule> not_contains;
};

/// The exit code the tool must end with: a number, or the golden file
/// `<name>.exitcode`. `message` is the mismatch's own text (may be empty).
struct ExitRule {
  std::variant<std::int32_t, GoldenRef> expected;
  std::string message;
};

/// A fixture written into the sandbox home before the run: `text` (its
/// placeholders filled), or the folder `copy_from` copied to `path`.
struct Fixture {
  std::string path;  ///< relative to the home, `/`-separated
  std::optional<std::string> text;
  std::filesystem::path copy_from;
};

/// A file the tool must (or must not) leave in the sandbox home, and what
/// it must hold.
struct FileRule {
  std::string path;  ///< relative to the home
  bool exists = true;
  std::string message;  ///< when it exists or not against `exists`; empty: the default
  std::optional<std::string> equals;
  std::vector<TextRule> contains;
  std::vector<TextRule> not_contains;
};

/// A check of one member of the JSON document on stdout, found by its JSON
/// Pointer (RFC 6901): equal to a value, or an array of `length` elements.
struct JsonRule {
  std::string pointer;
  std::optional<Json> equals;
  std::optional<std::size_t> length;
  std::string message;
};

/// The JSON document stdout must hold, and the checks of its members.
struct JsonRules {
  std::string invalid_message;  ///< when stdout holds no JSON document
  std::vector<JsonRule> checks;
};

/// One case read from a `.toml` file: how to run the tool and what to check.
struct CaseFile {
  std::string name;                ///< the file's name without `.toml`
  std::filesystem::path path;      ///< the file, as it was opened
  std::vector<std::string> args;   ///< after `live`; placeholders allowed
  std::optional<std::string> cwd;  ///< relative to the home; made before the run
  std::vector<std::pair<std::string, std::string>> env;  ///< values: placeholders allowed
  std::string start_failure;  ///< the failure text when the tool cannot run
  std::vector<Fixture> fixtures;
  std::optional<ExitRule> exit;
  StreamRules stdout_rules;
  StreamRules stderr_rules;
  std::vector<FileRule> files;
  std::optional<JsonRules> json;
  /// `redactions = true`: the case's golden text files, `equals`,
  /// `contains` and `not_contains` hold patterns (text/patterns.h).
  bool redactions = false;
  std::vector<Redaction> redact;  ///< `[redact]`: the case's own redactions
};

/// What is wrong with a case file, and where.
struct CaseFileError {
  FilePlace place;
  std::string what;
};

/// Reads the case `name` from `text`, the contents of the file `path`
/// (whose folder holds the fixture folders it copies). Checks the file's
/// shape only: keys, types, paths that stay in the home, placeholders, the
/// fixture folders; golden files and name clashes are the folder's to check.
/// Under `redactions = true` the texts' patterns may name the case's own
/// redactions and `shared_names`, those of the golden folder's file.
std::variant<CaseFile, CaseFileError> parse_case_file(
    std::string_view name, const std::filesystem::path& path, std::string_view text,
    std::span<const std::string> shared_names = {});

}  // namespace golden_live::data_cases
