/*
 * Owns a randomly named folder below the system's temporary directory and deletes it with its
 * contents on destruction; an empty path_ marks an object that owns nothing.
 */
#include "scoped_temp_dir.h"

#include <random>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace vesk_test {

ScopedTempDir::ScopedTempDir() {
  // Seeded once per thread, so later folders continue the sequence.
  static thread_local std::mt19937_64 generator{std::random_device{}()};
  const auto base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::ostringstream name;
    name << "vesk-standin-" << std::hex << generator();
    std::error_code ec;
    // create_directory reports false for a folder that already exists: never share one.
    if (std::filesystem::create_directory(base / name.str(), ec)) {
      path_ = base / name.str();
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder in " + base.string());
}

ScopedTempDir::ScopedTempDir(ScopedTempDir&& other) noexcept : path_(std::move(other.path_)) {
  // A moved-from path has an unspecified value; clearing it keeps the old object from deleting the
  // new owner's folder.
  other.path_.clear();
}

ScopedTempDir::~ScopedTempDir() {
  if (path_.empty()) return;
  // With an error code, a failed removal is ignored instead of throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace vesk_test
