/*
 * Turns what a tool run printed into a parsed document and gives checked access to parts of it.
 * One reader hands a parse error back to its caller, the other builds on it and fails the case
 * instead. The accessors report a wrong type together with the JSON Pointer of the value.
 */
#include "pick_spec/document.h"

#include "check/failure.h"
#include "text/white_space.h"

namespace golden_live {

JsonParse read_pick_spec_document(const ToolRun& run) {
  return parse_one_json_value(trim_white_space(run.stdout_text()));
}

Json pick_spec_document(const ToolRun& run, std::string_view failure_text) {
  JsonParse parsed = read_pick_spec_document(run);
  if (!parsed.value) {
    fail_check("pick-spec document", std::string(failure_text) + ": " + parsed.error);
  }
  return std::move(*parsed.value);
}

JsonAt options_array(const JsonAt& document) {
  JsonAt options = member(document, "options");
  if (!options.value().is_array()) {
    fail_check("pick-spec member " + options.pointer().to_string(),
               "options array" + pointer_line(options));
  }
  return options;
}

const std::string& string_or_fail(const JsonAt& value, std::string_view what) {
  if (!value.value().is_string()) {
    fail_check("pick-spec member " + value.pointer().to_string(),
               "assertion failed: " + std::string(what) + " is a JSON string; found " +
                   render(value) + pointer_line(value));
  }
  // Refers to the string inside the document, without a copy, so it must not be used after the
  // document is gone.
  return value.value().get_ref<const std::string&>();
}

}  // namespace golden_live
