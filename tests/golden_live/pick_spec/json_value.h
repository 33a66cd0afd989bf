#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace golden_live {

/// A parsed JSON value; objects keep their members in document order, so
/// failure reports show them as the tool wrote them.
using Json = nlohmann::ordered_json;

/// The outcome of reading a text that must hold exactly one JSON value.
struct JsonParse {
  std::optional<Json> value;
  std::string error;  ///< what is wrong and where, when `value` is empty
};

/// Parses `text` as exactly one JSON value (RFC 8259): empty text, anything
/// after the value, and a leading byte-order mark are errors.
JsonParse parse_one_json_value(std::string_view text);

/// True only when `value` is a JSON string whose text is exactly `text`.
bool text_equals(const Json& value, std::string_view text);

/// The value for failure reports, naming each value's kind:
/// `Object {"kind": String("pick"), "options": Array [Number(1)]}`.
std::string render(const Json& value);

}  // namespace golden_live
