#pragma once

#include <filesystem>
#include <string>

namespace golden_live_faults {

/// A JUnit file read back by xmllint, an XML parser that owes nothing to
/// the suite's writer.
class XmlQuery {
 public:
  explicit XmlQuery(std::filesystem::path file) : file_(std::move(file)) {}

  /// Empty when the file is well-formed XML; else what xmllint says.
  std::string parse_errors() const;

  /// The XPath 1.0 expression's value as text: `string(...)` gives the
  /// parsed text, entities and character references resolved.
  std::string value(const std::string& xpath) const;

  /// The XPath expression's value as a count (`count(...)`).
  long count(const std::string& xpath) const;

 private:
  std::filesystem::path file_;
};

}  // namespace golden_live_faults
