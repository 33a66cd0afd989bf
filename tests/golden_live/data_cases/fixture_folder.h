#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace golden_live::data_cases {

/// The first link met in the fixture folder `relative` ('/'-separated) of
/// the case folder `case_folder`: a part of the way to it, the folder
/// itself, or anything it holds (a symbolic link; on Windows also a
/// junction). As the case file would name it ("files/out"); none when there
/// is none. A fixture folder holds folders and files only, so that a copy
/// in the sandbox home has no link for a later fixture to be written
/// through, nor one that reads from outside.
std::optional<std::string> link_in_fixture_folder(const std::filesystem::path& case_folder,
                                                  const std::string& relative);

/// Copies the folders and files the fixture folder `from` holds into the
/// folder `to` (relative to `home`), each written beneath the home, never
/// through a link. Fails the case on what it cannot copy: a link or other
/// entry that is no folder or file (put there since the case file was
/// read), or a write that fails.
void copy_fixture_folder(const std::filesystem::path& from, const std::filesystem::path& home,
                         const std::filesystem::path& to);

}  // namespace golden_live::data_cases
