#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <variant>

#include "sandbox/sandbox_home.h"
#include "system/unique_directory.h"

namespace golden_live::unit {

/// Path of the helper program in helpers/child.cc, fixed by the build.
inline const char* child_program() { return GOLDEN_LIVE_UNIT_CHILD; }

/// A fresh empty directory in the temporary directory, removed with
/// everything in it when the returned owner goes out of scope.
inline SandboxHome scratch_directory() {
  auto made = create_unique_directory(std::filesystem::temp_directory_path());
  if (auto* why = std::get_if<std::string>(&made)) throw std::runtime_error(*why);
  return SandboxHome(std::get<std::filesystem::path>(std::move(made)));
}

}  // namespace golden_live::unit
