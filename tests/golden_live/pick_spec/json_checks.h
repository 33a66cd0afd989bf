#pragma once

#include <cstddef>
#include <string_view>

#include "pick_spec/json_at.h"

namespace golden_live {

// Checks of a pick-spec document. Each fails the case with its own report
// and then the line naming the member it looked at (`pointer_line`).

/// Fails with an equality report (left: `value` rendered, right: `text` as
/// a JSON string) unless `text_equals(value, text)`.
void check_text(const JsonAt& value, std::string_view text, std::string_view check_text = {});

/// Fails with an equality report of the lengths unless the array `array`
/// has `expected` elements.
void check_length(const JsonAt& array, std::size_t expected, std::string_view text = {});

/// Fails with `message` unless `condition`, a condition about `value`, holds.
void check_member(const JsonAt& value, bool condition, std::string_view message);

/// Fails with an equality report of both rendered unless `value` equals
/// `expected` as JSON, member order in objects aside. When they are objects or arrays (a whole
/// document or part of one), the report ends with the JSON Patch (RFC 6902, nlohmann's
/// `json::diff`) that turns the actual value into the expected one, its
/// paths taken from the document's root.
void check_json_eq(const JsonAt& value, const Json& expected, std::string_view text = {});

}  // namespace golden_live
