#include "golden/golden_files.h"

#include "golden/exit_code_text.h"
#include "harness/failure.h"
#include "system/file_system.h"
#include "system/paths.h"
#include "system/tool_location.h"
#include "text/utf8.h"
#include "text/white_space.h"

namespace golden_live {
namespace {

// Read afresh on every call: the files belong to the tool's project.
std::string read_or_fail(const std::filesystem::path& path) {
  auto bytes = read_file_bytes(path);
  if (auto* error = std::get_if<ReadError>(&bytes)) {
    harness::fail("Failed to read " + path_to_utf8(path) + ": " + error->description);
  }
  return std::get<std::string>(std::move(bytes));
}

}  // namespace

std::filesystem::path golden_directory() { return project_root() / "tests/golden/live"; }

std::int32_t golden_exit_code(std::string_view name) {
  const std::filesystem::path path = golden_directory() / (std::string(name) + ".exitcode");
  const std::string text = read_or_fail(path);
  if (!is_valid_utf8(text)) {
    harness::fail("Failed to read " + path_to_utf8(path) + ": the file is not valid UTF-8 text");
  }
  auto parsed = parse_exit_code(trim_white_space(text));
  if (auto* error = std::get_if<ExitCodeParseError>(&parsed)) harness::fail(error->description);
  return std::get<std::int32_t>(parsed);
}

std::string golden_stdout(std::string_view name) {
  return read_or_fail(golden_directory() / (std::string(name) + ".stdout"));
}

}  // namespace golden_live
