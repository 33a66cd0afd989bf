#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "pick_spec/json_value.h"

namespace golden_live {

/// A value read from a parsed document, with the JSON Pointer (RFC 6901)
/// that leads to it from the document's root, so that a failed check can
/// name the member it looked at. Refers into the document, which must
/// outlive it.
class JsonAt {
 public:
  /// The document itself, at the empty pointer.
  JsonAt(const Json& document) : value_(&document) {}  // NOLINT: a document reads as its root

  /// The value; null when the member is missing.
  const Json& value() const { return *value_; }
  operator const Json&() const { return *value_; }  // NOLINT: reads as the value it holds
  /// Where the value is (or would be) in the document.
  const Json::json_pointer& pointer() const { return pointer_; }
  /// False when the member or element does not exist.
  bool present() const { return present_; }

  /// The member `key`: null, not present, when this is not an object or has
  /// no such member. Never fails.
  JsonAt member(std::string_view key) const;
  /// The element at `index`: null, not present, when this is not an array or
  /// the index is out of range. Never fails.
  JsonAt operator[](std::size_t index) const;

 private:
  JsonAt(const Json* value, Json::json_pointer pointer, bool present)
      : value_(value), pointer_(std::move(pointer)), present_(present) {}

  const Json* value_;
  Json::json_pointer pointer_;
  bool present_ = true;
};

/// `value.member(key)`: the member `key` of `value`, or null when `value` is
/// not an object or has no such member. Never fails.
inline JsonAt member(const JsonAt& value, std::string_view key) { return value.member(key); }

/// The line a failed check about `value` adds after its own message:
/// "\n  JSON Pointer: /options/1/label" ("" stands for the whole document).
std::string pointer_line(const JsonAt& value);

}  // namespace golden_live
