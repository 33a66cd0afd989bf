/*
 * Locates golden files under the project root of the current case and reads them. Each path is
 * built from that case's settings, so these functions need a running case. A file that cannot be
 * read fails the case at once, in one shared helper, while an exit code file with bad content is
 * handed back with its failure stored.
 */
#include "golden/golden_files.h"

#include "check/case_context.h"
#include "check/failure.h"
#include "golden/exit_code_text.h"
#include "system/file_system.h"
#include "system/paths.h"
#include "system/tool_location.h"
#include "text/utf8.h"
#include "text/white_space.h"

namespace golden_live {
namespace {

// Read afresh on every call: the files belong to the tool's project.
std::string read_or_fail(const std::filesystem::path& path) {
  common::Expected<std::string> bytes = read_file_bytes(path);
  if (!bytes) fail("Failed to read " + path_to_utf8(path) + ": " + bytes.error());
  return std::move(bytes).value();
}

}  // namespace

std::filesystem::path golden_directory() {
  return project_root(current_case().settings().project) / kGoldenDirectoryName;
}

std::filesystem::path golden_file(std::string_view name, std::string_view extension) {
  return golden_directory() / (std::string(name) + std::string(extension));
}

GoldenExitCodeFile read_golden_exit_code_file(std::string_view name) {
  GoldenExitCodeFile file;
  file.path = golden_file(name, ".exitcode");
  file.text = read_or_fail(file.path);
  if (!is_valid_utf8(file.text)) {
    // Stored rather than raised, with path and text already filled in, so that a caller can still
    // rewrite a file that holds no usable number.
    file.value = common::Failure{"Failed to read " + path_to_utf8(file.path) +
                                 ": the file is not valid UTF-8 text"};
    return file;
  }
  file.value = parse_exit_code(trim_white_space(file.text));
  return file;
}

std::int32_t golden_exit_code(std::string_view name) {
  GoldenExitCodeFile file = read_golden_exit_code_file(name);
  // Here the stored failure ends the case; the value may be read only after this test.
  if (!file.value) fail(file.value.error());
  return *file.value;
}

std::string golden_stdout(std::string_view name) { return golden_stream(name, ".stdout"); }

std::string golden_stream(std::string_view name, std::string_view extension) {
  return read_or_fail(golden_file(name, extension));
}

}  // namespace golden_live
