#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "system/file_system.h"

namespace golden_live {

// The file steps a case takes that must succeed (writing a fixture, reading
// what the tool wrote): each fails the case with the message of the
// operation of `system/file_system.h` it takes its name from.

/// `read_text_file`, or the case fails.
std::string read_text_or_fail(const std::filesystem::path& path);

/// `make_directories`, or the case fails.
void create_directories_or_fail(const std::filesystem::path& path);

/// `make_private`, or the case fails.
void make_private_or_fail(const std::filesystem::path& path);

/// `write_file`, or the case fails.
void write_file_or_fail(const std::filesystem::path& path, std::string_view bytes,
                        WriteMode mode = WriteMode::replace);

}  // namespace golden_live
