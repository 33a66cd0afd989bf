#pragma once

#include <optional>
#include <string>

namespace vesk {

/// The value of the environment variable `name` as UTF-8, or none when it is
/// unset. On Windows the value is read in UTF-16 and converted, so a value
/// outside the ANSI code page arrives whole; one that is not valid Unicode
/// counts as unset.
std::optional<std::string> environment_variable(const char* name);

}  // namespace vesk
