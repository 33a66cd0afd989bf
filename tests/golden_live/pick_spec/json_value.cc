#include "pick_spec/json_value.h"

#include "text/escape.h"
#include "text/utf8.h"

namespace golden_live {
namespace {

// nlohmann prefixes its messages with an internal id; the rest says what
// was wrong and at which line and column.
std::string without_exception_id(std::string message) {
  if (!message.empty() && message.front() == '[') {
    const auto end = message.find("] ");
    if (end != std::string::npos) message.erase(0, end + 2);
  }
  return message;
}

// The reader's excerpt of what it read last ends where it stopped, which may
// be inside a character: "last read: '\xEF'" for a U+FFFD in `text`. The
// rest of that character, bytes `stop`.. of `text`, goes back after it, so
// the excerpt shows the character and the report stays valid UTF-8.
std::string with_whole_last_character(std::string message, std::string_view text,
                                      std::size_t stop) {
  if (stop == 0 || stop > text.size() || is_valid_utf8(message)) return message;
  const std::size_t start = character_start(text, stop - 1);
  std::size_t end = stop;
  while (end < text.size() && character_start(text, end) == start) ++end;
  const std::string_view read = text.substr(start, stop - start);
  const std::size_t at = message.rfind(read);
  if (!read.empty() && end > stop && at != std::string::npos) {
    message.insert(at + read.size(), text.substr(stop, end - stop));
  }
  return decode_lossy(message);  // whatever else is ill-formed
}

void render_into(std::string& out, const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      out += "Null";
      return;
    case Json::value_t::boolean:
      out += value.get<bool>() ? "Bool(true)" : "Bool(false)";
      return;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      out += "Number(" + value.dump() + ")";
      return;
    case Json::value_t::string:
      out += "String(" + quoted_text(value.get_ref<const std::string&>()) + ")";
      return;
    case Json::value_t::array: {
      out += "Array [";
      bool first = true;
      for (const Json& element : value) {
        if (!first) out += ", ";
        first = false;
        render_into(out, element);
      }
      out += "]";
      return;
    }
    case Json::value_t::object: {
      out += "Object {";
      bool first = true;
      for (const auto& [key, element] : value.items()) {
        if (!first) out += ", ";
        first = false;
        out += quoted_text(key) + ": ";
        render_into(out, element);
      }
      out += "}";
      return;
    }
    case Json::value_t::binary:
    case Json::value_t::discarded:
      out += "Invalid";
      return;
  }
}

}  // namespace

JsonParse parse_one_json_value(std::string_view text) {
  // The reader skips a UTF-8 byte-order mark on its own; a document must not
  // start with one, so it is refused here first.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") {
    return {std::nullopt,
            "syntax error at line 1, column 1: a byte-order mark (U+FEFF) stands before the value"};
  }
  try {
    return {Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/true,
                        /*ignore_comments=*/false),
            {}};
  } catch (const Json::parse_error& e) {
    return {std::nullopt, with_whole_last_character(without_exception_id(e.what()), text, e.byte)};
  } catch (const Json::exception& e) {
    return {std::nullopt, decode_lossy(without_exception_id(e.what()))};
  }
}

bool text_equals(const Json& value, std::string_view text) {
  return value.is_string() && value.get_ref<const std::string&>() == text;
}

std::string render(const Json& value) {
  std::string out;
  render_into(out, value);
  return out;
}

}  // namespace golden_live
