#pragma once

// POSIX only: which folders a view shadows (Linux).
#include <filesystem>
#include <vector>

namespace golden_live {

/// The folders a tool must not change but may well write into by mistake:
/// the caller's home (as HOME names it, and as the password database does),
/// the temporary folders, and `also`; each that exists once, by its real
/// path, never "/" (everything is read-only anyway), in order.
std::vector<std::filesystem::path> folders_to_shadow(
    const std::vector<std::filesystem::path>& also);

/// Of `folders` (real paths, in order), those a view shadows when it can
/// shadow none of `left_out`: each but the left out ones and those inside
/// another one on the same file system, which that one covers.
std::vector<std::filesystem::path> uncovered(const std::vector<std::filesystem::path>& folders,
                                             const std::vector<std::filesystem::path>& left_out);

}  // namespace golden_live
