#pragma once

#include <filesystem>
#include <vector>

#include "common/expected.h"

namespace golden_live {

/// The names of what the folder `folder` holds (not "." or ".."), in no
/// order: the names alone, with no path made for each, which a folder of
/// thousands of entries pays for more than for listing it. The failure is
/// the system's description of the error alone.
common::Expected<std::vector<std::filesystem::path::string_type>> folder_names(
    const std::filesystem::path& folder);

}  // namespace golden_live
