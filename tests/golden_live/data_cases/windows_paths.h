#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace golden_live::data_cases {

/// The longest path a case file may give beneath the sandbox home (`cwd`,
/// a fixture's, a `[[file]]`'s), in bytes of UTF-8 (never fewer than the
/// UTF-16 units Windows counts).
inline constexpr std::size_t kLongestCasePath = 100;

/// The longest sandbox home's parent (the temporary folder, or TEST_TMPDIR)
/// with which every such path still fits in MAX_PATH on Windows without
/// long-path support: 259 characters and the NUL, less a separator, the
/// longest case path, and a separator and the longest sandbox name
/// (`golden_live-<owner>-<16 hex digits>`, 48 at most).
inline constexpr std::size_t kLongestSandboxParent = 259 - 1 - kLongestCasePath - 1 - 48;

/// Why Windows cannot use the relative, `/`-separated `path` as it is
/// written: one of its names is a device (CON, PRN, AUX, NUL, COM1-COM9,
/// LPT1-LPT9, with or without an extension), ends in a dot or a space, or
/// holds a character Windows forbids in names; or it is longer than
/// kLongestCasePath. None when it can.
std::optional<std::string> windows_refuses(std::string_view path);

/// Why a sandbox home in `parent` could not hold every case path on Windows
/// (it is longer than kLongestSandboxParent); none when it can, and always
/// on other systems, whose paths are far longer.
std::optional<std::string> sandbox_parent_too_long(const std::filesystem::path& parent);

}  // namespace golden_live::data_cases
