#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "system/unique_directory.h"

namespace golden_live {

common::Expected<std::filesystem::path> temporary_directory() {
  // The variables std::filesystem::temp_directory_path reads, in its order;
  // read here so that an error can name the directory, which the library's
  // own error leaves out. An empty value counts as unset, as in mktemp.
  std::string origin = "the default";
  std::filesystem::path directory = "/tmp";
  for (const char* name : {"TMPDIR", "TMP", "TEMP", "TEMPDIR"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') {
      origin = name;
      directory = value;
      break;
    }
  }
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(directory, error);
  if (!error && !std::filesystem::is_directory(status)) {
    error = std::make_error_code(std::errc::not_a_directory);
  }
  // By its real path: a sealed run mounts each sandbox home where the
  // kernel finds it, which a link on the way would lead elsewhere.
  std::filesystem::path real;
  if (!error) real = std::filesystem::canonical(directory, error);
  if (error) {
    return common::Failure{"cannot use the temporary directory " + directory.string() + " (" +
                           origin + "): " + error.message()};
  }
  return real;
}

common::Expected<std::filesystem::path> create_unique_directory(const std::filesystem::path& parent,
                                                                const std::string& prefix) {
  // mkdtemp picks a random name, retries on collision, and makes it 0700.
  std::string name = (parent / (prefix + "XXXXXX")).string();
  if (::mkdtemp(name.data()) == nullptr) {
    const int error = errno;
    return common::Failure{"cannot create a directory in " + parent.string() + ": " +
                           std::generic_category().message(error)};
  }
  return std::filesystem::path(std::move(name));
}

}  // namespace golden_live
