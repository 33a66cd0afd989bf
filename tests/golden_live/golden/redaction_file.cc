/*
 * Reads the redaction file beside the golden files and turns its [redact] table into Redaction
 * values. The bytes are parsed as TOML, the top level is checked, and each entry then goes through
 * make_redaction. The first problem ends the reading, so a caller gets the whole list or one
 * located message.
 */
#include "golden/redaction_file.h"

#include <toml++/toml.h>

#include <system_error>

#include "system/file_system.h"
#include "system/paths.h"

namespace golden_live {
namespace {

std::string located(const std::filesystem::path& path, const toml::source_region& source,
                    std::string_view what) {
  return path_to_utf8(path) + ":" +
         std::to_string(std::max<toml::source_index>(source.begin.line, 1)) + ": " +
         std::string(what);
}

}  // namespace

common::Expected<std::vector<Redaction>> read_redaction_file(
    const std::filesystem::path& golden_directory) {
  const std::filesystem::path path = golden_directory / kRedactionFileName;
  std::error_code error;
  if (std::filesystem::symlink_status(path, error).type() ==
      std::filesystem::file_type::not_found) {
    return std::vector<Redaction>{};
  }
  const common::Expected<std::string> bytes = read_file_bytes(path);
  if (!bytes) return common::Failure{path_to_utf8(path) + ": cannot read it: " + bytes.error()};
  std::vector<Redaction> redactions;
  try {
    const toml::table root = toml::parse(*bytes);
    // Checked before any entry is read, so a misspelt table name is an error instead of a file
    // that silently declares nothing.
    for (const auto& [key, node] : root) {
      if (key.str() != "redact" || !node.is_table()) {
        return common::Failure{located(path, key.source(),
                                       "the file holds one table, [redact], of NAME = "
                                       "'regular expression' lines")};
      }
    }
    // An empty file passes the loop above and has no such table: the result is an empty list.
    if (const toml::table* table = root["redact"].as_table()) {
      for (const auto& [key, node] : *table) {
        // as_string() converts nothing: for a number or an array it gives null.
        const auto* expression = node.as_string();
        if (expression == nullptr) {
          return common::Failure{located(
              path, node.source(),
              "the redaction " + std::string(key.str()) + " must be a text: a regular expression")};
        }
        auto made = make_redaction(std::string(key.str()), expression->get());
        if (!made) return common::Failure{located(path, node.source(), made.error())};
        redactions.push_back(std::move(made).value());
      }
    }
  } catch (const toml::parse_error& parse) {
    return common::Failure{located(path, parse.source(), parse.description())};
  }
  return redactions;
}

std::vector<std::string> redaction_names(const std::vector<Redaction>& redactions) {
  std::vector<std::string> names;
  for (const Redaction& redaction : redactions) names.push_back(redaction.name);
  return names;
}

}  // namespace golden_live
