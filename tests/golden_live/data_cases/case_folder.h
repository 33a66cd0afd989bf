#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "harness/main_entry.h"
#include "harness/test_case.h"

namespace golden_live::data_cases {

/// The folder of case files under a project root, as reports name it.
inline constexpr std::string_view kCaseFolderName = "tests/golden/live/cases";

/// The family every case read from a file belongs to.
inline constexpr std::string_view kDataFamily = "data";

/// The cases of the `*.toml` files in `<project_root>/tests/golden/live/cases`
/// (none when the folder does not exist), in name order: each named after
/// its file, in the family `data`, its source the file at line 1. Every
/// file is read and checked now, so that a wrong one stops the run before
/// any case starts: each error is "<file>:<line>:<column>: <what is wrong>",
/// for a file that is no TOML, an unknown key, a value of the wrong type, a
/// golden file it names that does not exist, or a name that a case of
/// `given` has (or, for a golden case, whose golden files it would share).
harness::AddedCases read_case_folder(const std::filesystem::path& project_root,
                                     const std::vector<harness::TestCase>& given);

}  // namespace golden_live::data_cases
