#pragma once

// The one whole-file reader of the test trees: the suite's own.
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>

#include "system/file_system.h"
#include "system/paths.h"

namespace test_support {

/// The bytes of the file at `path`, read by the suite's `read_file_bytes`.
/// A file that cannot be read, a missing one among them, throws with the
/// path and the system's error, which fails the test that asked: a check
/// against an expected empty text can never pass on a file that is not there.
inline std::string file_contents(const std::filesystem::path& path) {
  common::Expected<std::string> bytes = golden_live::read_file_bytes(path);
  if (!bytes) {
    throw std::runtime_error("cannot read " + golden_live::path_to_utf8(path) + ": " +
                             bytes.error());
  }
  return std::move(bytes).value();
}

}  // namespace test_support
