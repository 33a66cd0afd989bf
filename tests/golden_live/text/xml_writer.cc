/*
 * Builds the document by appending to one string in call order; the stack of open names supplies
 * indentation and end tags, while two flags choose how a tag closes.
 */
#include "text/xml_writer.h"

#include "text/xml_text.h"

namespace golden_live {

XmlWriter::XmlWriter() : xml_("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") {}

void XmlWriter::close_start_tag() {
  if (!start_tag_open_) return;
  xml_ += ">\n";
  start_tag_open_ = false;
}

XmlWriter& XmlWriter::start_element(std::string_view name) {
  close_start_tag();
  xml_.append(2 * open_.size(), ' ');
  xml_ += '<';
  xml_ += name;
  open_.emplace_back(name);
  start_tag_open_ = true;
  holds_text_ = false;
  return *this;
}

XmlWriter& XmlWriter::attribute(std::string_view name, std::string_view value) {
  xml_ += ' ';
  xml_ += name;
  xml_ += "=\"";
  xml_ += xml_attribute(value);
  xml_ += '"';
  return *this;
}

XmlWriter& XmlWriter::text(std::string_view bytes) {
  if (start_tag_open_) {
    // No line end here, as it would become part of the text.
    xml_ += '>';
    start_tag_open_ = false;
  }
  xml_ += xml_text(bytes);
  holds_text_ = true;
  return *this;
}

// Needs an open element, since `pop_back` on an empty vector is undefined.
XmlWriter& XmlWriter::end_element() {
  if (start_tag_open_) {
    xml_ += "/>\n";
  } else {
    // The element is still on the stack: with two open, its end tag gets two spaces.
    if (!holds_text_) xml_.append(2 * (open_.size() - 1), ' ');
    xml_ += "</" + open_.back() + ">\n";
  }
  open_.pop_back();
  start_tag_open_ = false;
  holds_text_ = false;
  return *this;
}

}  // namespace golden_live
