#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "common/expected.h"

namespace golden_live {

/// The files in `directory` that are golden files by their names (ending in
/// `.exitcode`, `.stdout`, `.stderr`, or `.new` for pending ones) and not in
/// `read`, sorted; links count by their own names. None when `directory`
/// does not exist; the error, naming the directory, when it cannot be read.
common::Expected<std::vector<std::string>> unreferenced_golden_files(
    const std::filesystem::path& directory, const std::set<std::string>& read);

}  // namespace golden_live
