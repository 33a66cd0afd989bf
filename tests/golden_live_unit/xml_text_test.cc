#include "text/xml_text.h"
#include "text/xml_writer.h"

#include <gtest/gtest.h>

#include <string>

namespace golden_live {
namespace {

struct XmlRow {
  const char* scenario;
  std::string input;
  std::string text;       ///< between tags
  std::string attribute;  ///< in a double-quoted attribute
};

// What XML can hold stays (markup as entities, CR as a reference so a parser
// keeps it); what it cannot is written visibly, byte for byte, never dropped.
TEST(XmlText, EscapesMarkupAndShowsWhatXmlCannotHold) {
  const XmlRow rows[] = {
      {"plain text", "ok 1", "ok 1", "ok 1"},
      {"markup and a CDATA end", "a<b>&c]]>", "a&lt;b&gt;&amp;c]]&gt;", "a&lt;b&gt;&amp;c]]&gt;"},
      {"quotes", "\"q\" 'a'", "\"q\" 'a'", "&quot;q&quot; 'a'"},
      {"line ends and tab", "a\r\nb\tc", "a&#13;\nb\tc", "a&#13;&#10;b&#9;c"},
      {"NUL", std::string("x\0y", 3), "x\\0y", "x\\0y"},
      {"other C0 controls", "\x01\x1b[0m\x1f", "\\u{1}\\u{1b}[0m\\u{1f}",
       "\\u{1}\\u{1b}[0m\\u{1f}"},
      {"DEL and C1 are XML characters", "\x7f\xC2\x85", "\x7f\xC2\x85", "\x7f\xC2\x85"},
      {"U+FFFE and U+FFFF", "\xEF\xBF\xBE\xEF\xBF\xBF", "\\u{fffe}\\u{ffff}", "\\u{fffe}\\u{ffff}"},
      {"U+FFFD and other characters stay", "\xEF\xBF\xBD\xC3\xA9\xF0\x9F\x98\x80",
       "\xEF\xBF\xBD\xC3\xA9\xF0\x9F\x98\x80", "\xEF\xBF\xBD\xC3\xA9\xF0\x9F\x98\x80"},
      {"ill-formed bytes", "a\xFF\xC0\x80z", "a\\xff\\xc0\\x80z", "a\\xff\\xc0\\x80z"},
      {"encoded lone surrogate", "\xED\xA0\x80", "\\xed\\xa0\\x80", "\\xed\\xa0\\x80"},
      {"sequence cut at the end", "ok\xE2\x82", "ok\\xe2\\x82", "ok\\xe2\\x82"},
  };
  for (const XmlRow& row : rows) {
    EXPECT_EQ(xml_text(row.input), row.text) << row.scenario;
    EXPECT_EQ(xml_attribute(row.input), row.attribute) << row.scenario;
  }
}

// The writer nests with two spaces a level, closes an empty element as
// `<x/>`, keeps text between its tags on one line, and escapes attributes and
// text alike.
TEST(XmlWriter, NestsClosesAndEscapes) {
  XmlWriter xml;
  xml.start_element("a").attribute("q", "say \"<hi>\"\n");
  xml.start_element("b").end_element();
  xml.start_element("c").attribute("n", "1").text("x < y & \x1b\r\n").end_element();
  xml.start_element("d").start_element("e").end_element().end_element();
  xml.end_element();
  EXPECT_EQ(xml.document(),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<a q=\"say &quot;&lt;hi&gt;&quot;&#10;\">\n"
            "  <b/>\n"
            "  <c n=\"1\">x &lt; y &amp; \\u{1b}&#13;\n</c>\n"
            "  <d>\n"
            "    <e/>\n"
            "  </d>\n"
            "</a>\n");
}

}  // namespace
}  // namespace golden_live
