#include "pick_spec/json_value.h"

#include "text/escape.h"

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
  } catch (const Json::exception& e) {
    return {std::nullopt, without_exception_id(e.what())};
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
