/*
 * Turns the JSON library's parse exception into a failure value, so callers handle malformed text
 * and a non-object top level alike.
 */
#include "vesk/json_object.h"

#include <string>

namespace vesk {

common::Expected<nlohmann::json> parse_json_object(std::string_view text) {
  nlohmann::json document;
  try {
    document = nlohmann::json::parse(text);
  } catch (const nlohmann::json::parse_error& e) {
    return common::Failure{std::string("not valid JSON: ") + e.what()};
  }
  if (!document.is_object()) return common::Failure{"the top level is not a JSON object"};
  return document;
}

}  // namespace vesk
