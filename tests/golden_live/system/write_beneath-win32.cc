// Writing beneath a folder on Windows. Each folder on the way, and then the
// file, is opened as itself (FILE_FLAG_OPEN_REPARSE_POINT: a junction or a
// symbolic link is opened, not followed) and refused when it is a reparse
// point. Every folder stays open without FILE_SHARE_DELETE until the file
// is written, so none of them can be renamed or replaced by a link
// meanwhile.
#include <string>
#include <vector>

#include "system/paths.h"
#include "system/system_error.h"
#include "system/unique_handle-win32.h"
#include "system/write_all.h"
#include "system/write_beneath.h"

namespace golden_live {
namespace {

namespace fs = std::filesystem;

// Opens `path` as itself, refusing a reparse point and, when
// `want_directory`, anything but a directory (else anything but a file).
common::Expected<UniqueHandle> open_unlinked(const fs::path& path, DWORD access, DWORD disposition,
                                             bool want_directory) {
  UniqueHandle handle(::CreateFileW(
      path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition,
      FILE_FLAG_OPEN_REPARSE_POINT | (want_directory ? FILE_FLAG_BACKUP_SEMANTICS : 0), nullptr));
  const std::string shown = " (" + path_to_utf8(path) + ")";
  if (!handle) return common::Failure{os_error("CreateFileW", ::GetLastError()) + shown};
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle.get(), &info)) {
    return common::Failure{os_error("GetFileInformationByHandle", ::GetLastError()) + shown};
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return common::Failure{path_to_utf8(path) + " is a link or junction, never followed"};
  }
  const bool directory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (directory != want_directory) {
    return common::Failure{path_to_utf8(path) +
                           (directory ? " is a directory" : " is not a directory")};
  }
  return handle;
}

// The folders from `root` down to `root / relative`, each made when it is
// missing, opened and held in `held`.
common::Expected<common::Done> hold_folders(const fs::path& root, const fs::path& relative,
                                            std::vector<UniqueHandle>& held) {
  fs::path reached = root;
  auto top = open_unlinked(reached, FILE_READ_ATTRIBUTES, OPEN_EXISTING, true);
  if (!top) return common::Failure{top.error()};
  held.push_back(std::move(top).value());
  for (const fs::path& part : relative) {
    if (part.empty() || part == ".") continue;
    if (part == ".." || part.has_root_name() || part.has_root_directory()) {
      return common::Failure{"the path leads out of " + path_to_utf8(root)};
    }
    reached /= part;
    if (!::CreateDirectoryW(reached.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
      return common::Failure{os_error("CreateDirectoryW", ::GetLastError()) + " (" +
                             path_to_utf8(reached) + ")"};
    }
    auto folder = open_unlinked(reached, FILE_READ_ATTRIBUTES, OPEN_EXISTING, true);
    if (!folder) return common::Failure{folder.error()};
    held.push_back(std::move(folder).value());
  }
  return common::Done{};
}

}  // namespace

bool is_link(const fs::path& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

common::Expected<common::Done> make_directories_beneath(const fs::path& root,
                                                        const fs::path& relative) {
  std::vector<UniqueHandle> held;
  if (auto made = hold_folders(root, relative, held); !made) {
    return common::Failure{"cannot create directory " + path_to_utf8(root / relative) + ": " +
                           made.error()};
  }
  return common::Done{};
}

common::Expected<common::Done> write_file_beneath(const fs::path& root, const fs::path& relative,
                                                  std::string_view bytes) {
  const fs::path path = root / relative;
  const std::string failure = "cannot write " + path_to_utf8(path) + ": ";
  std::vector<UniqueHandle> held;
  if (auto made = hold_folders(root, relative.parent_path(), held); !made) {
    return common::Failure{failure + made.error()};
  }
  const fs::path name = relative.filename();
  if (name.empty() || name == "." || name == "..") {
    return common::Failure{failure + "the path names no file below " + path_to_utf8(root)};
  }
  auto file = open_unlinked(path, GENERIC_WRITE, OPEN_ALWAYS, false);
  if (!file) return common::Failure{failure + file.error()};
  if (!::SetEndOfFile(file->get())) {
    return common::Failure{failure + os_error("SetEndOfFile", ::GetLastError())};
  }
  if (const DWORD error = write_all(file->get(), bytes)) {
    return common::Failure{failure + os_error("WriteFile", error)};
  }
  return common::Done{};
}

}  // namespace golden_live
