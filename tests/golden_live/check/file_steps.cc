/*
 * Each function calls the file operation and hands its result to `value_or_fail`, so callers have
 * no error to check; only `read_text_or_fail` passes a value back.
 */
#include "check/file_steps.h"

#include "check/failure.h"

namespace golden_live {

std::string read_text_or_fail(const std::filesystem::path& path) {
  return value_or_fail(read_text_file(path));
}

void create_directories_or_fail(const std::filesystem::path& path) {
  value_or_fail(make_directories(path));
}

void make_private_or_fail(const std::filesystem::path& path) { value_or_fail(make_private(path)); }

void write_file_or_fail(const std::filesystem::path& path, std::string_view bytes, WriteMode mode) {
  value_or_fail(write_file(path, bytes, mode));
}

}  // namespace golden_live
