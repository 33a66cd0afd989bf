/*
 * Reads and replaces whole files as raw bytes and turns stream and filesystem errors into failures
 * that name the path. A write goes to a randomly named sibling first and reaches the target by
 * rename, so the target is not touched until the content is complete.
 */
#include "vesk/file_io.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>

#include "vesk/path_text.h"

namespace vesk {
namespace {

std::string system_reason() { return std::generic_category().message(errno); }

// Unique enough for a temporary sibling: the rename, not the name, is what makes the write safe.
std::filesystem::path temporary_name_for(const std::filesystem::path& target) {
  // One generator per thread, seeded on first use, so concurrent writers need no lock.
  static thread_local std::mt19937_64 generator{std::random_device{}()};
  std::ostringstream name;
  name << '.' << path_to_utf8(target.filename()) << ".tmp-" << std::hex << generator();
  return path_from_utf8(name.str());
}

}  // namespace

std::string quoted(const std::filesystem::path& path) { return "'" + path_to_utf8(path) + "'"; }

common::Expected<std::string> read_whole_file(const std::filesystem::path& path) {
  // Cleared first so that a failure does not report a reason left over from an earlier call.
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) return common::Failure{"cannot read " + quoted(path) + ": " + system_reason()};
  std::ostringstream content;
  content << in.rdbuf();
  // Only `in` is tested: an empty file sets the fail bit on `content`, because nothing was
  // inserted, and must still come back as an empty string.
  if (in.bad()) return common::Failure{"cannot read " + quoted(path) + ": " + system_reason()};
  return content.str();
}

common::Expected<common::Done> write_file_atomically(const std::filesystem::path& path,
                                                     std::string_view content) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) {
    return common::Failure{"cannot create folder " + quoted(path.parent_path()) + ": " +
                           ec.message()};
  }
  const std::filesystem::path temporary = path.parent_path() / temporary_name_for(path);
  {
    errno = 0;
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return common::Failure{"cannot create " + quoted(temporary) + ": " + system_reason()};
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    // Closing flushes the buffer, so a full disk may show up only here; the stream is therefore
    // tested afterwards. Windows also needs the file closed before the rename.
    out.close();
    if (!out) {
      std::filesystem::remove(temporary, ec);
      return common::Failure{"cannot write " + quoted(temporary) + ": " + system_reason()};
    }
  }
  std::filesystem::rename(temporary, path, ec);
  if (ec) {
    // Copied before the cleanup, because remove overwrites `ec`.
    const std::string reason = ec.message();
    std::filesystem::remove(temporary, ec);
    return common::Failure{"cannot move " + quoted(temporary) + " to " + quoted(path) + ": " +
                           reason};
  }
  return common::Done{};
}

}  // namespace vesk
