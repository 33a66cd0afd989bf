/*
 * Steps from a JSON value to its members and elements while extending the pointer that names them.
 * A failed step yields null with the pointer still extended, so steps can be chained and a report
 * names the place that was asked for.
 */
#include "pick_spec/json_at.h"

namespace golden_live {
namespace {

const Json& null_value() {
  // Static, because a `JsonAt` for something missing keeps its address.
  static const Json null;  // never modified
  return null;
}

}  // namespace

JsonAt JsonAt::member(std::string_view key) const {
  Json::json_pointer pointer = pointer_ / std::string(key);
  if (value_->is_object()) {
    const auto it = value_->find(key);
    if (it != value_->end()) return JsonAt(&*it, std::move(pointer), true);
  }
  return JsonAt(&null_value(), std::move(pointer), false);
}

JsonAt JsonAt::operator[](std::size_t index) const {
  Json::json_pointer pointer = pointer_ / index;
  if (value_->is_array() && index < value_->size()) {
    return JsonAt(&(*value_)[index], std::move(pointer), true);
  }
  return JsonAt(&null_value(), std::move(pointer), false);
}

std::string pointer_line(const JsonAt& value) {
  const std::string pointer = value.pointer().to_string();
  return "\n  JSON Pointer: " +
         (pointer.empty() ? std::string("\"\" (the whole document)") : pointer);
}

}  // namespace golden_live
