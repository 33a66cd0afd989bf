#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

#include "common/expected.h"

namespace vesk {

/// `text` parsed as JSON whose top level is an object, or a Failure saying
/// what is wrong (not JSON at all, or another kind of value).
common::Expected<nlohmann::json> parse_json_object(std::string_view text);

}  // namespace vesk
