#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace golden_live {

/// Writes an XML document an element at a time, each on a line of its own
/// indented two spaces a level, so that no element is built by joining
/// strings and escaping happens here alone (`xml_text`, `xml_attribute`).
/// An element with neither text nor children closes as `<name .../>`; one
/// with text holds it between its tags on the same line.
class XmlWriter {
 public:
  /// Begins the document with its declaration (UTF-8).
  XmlWriter();

  /// Opens `name` inside the element open now, if any.
  XmlWriter& start_element(std::string_view name);
  /// Adds an attribute to the element just opened; only before its text or
  /// children.
  XmlWriter& attribute(std::string_view name, std::string_view value);
  /// The text of the element open now, as character data; it holds no
  /// children then.
  XmlWriter& text(std::string_view bytes);
  /// Closes the element open now.
  XmlWriter& end_element();

  /// The document so far; whole once every element is closed.
  const std::string& document() const { return xml_; }

 private:
  // Ends the start tag of the innermost element, which gets children.
  void close_start_tag();

  std::string xml_;
  std::vector<std::string> open_;  // names of the open elements, outermost first
  bool start_tag_open_ = false;    // the innermost element's start tag lacks its '>'
  bool holds_text_ = false;        // the innermost element has text
};

}  // namespace golden_live
