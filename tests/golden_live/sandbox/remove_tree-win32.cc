// Removal on Windows, by handle. Every entry is opened with
// FILE_FLAG_OPEN_REPARSE_POINT, so a junction, symbolic link or mount point
// is opened as itself: it is deleted as a leaf, never entered, and its
// target never changed. Before anything is done through a handle, the path
// the handle really refers to (GetFinalPathNameByHandleW) must be the
// entry's own place in the tree; a system that resolves a link despite the
// flag (wine resolves the Unix links it shows as reparse points, and links
// to files it does not even mark) is caught there, and the entry is left and
// reported instead of deleting the link's target.
//
// A directory stays open without FILE_SHARE_DELETE while its contents go,
// so no other process can rename or replace it meanwhile; it is deleted
// through that same handle once empty.
#include <chrono>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "sandbox/remove_tree.h"
#include "system/paths.h"
#include "system/system_error.h"
#include "text/wide_text-win32.h"

namespace golden_live {
namespace {

namespace fs = std::filesystem;

// Owns one handle from CreateFileW.
class FileHandle {
 public:
  explicit FileHandle(HANDLE handle) : handle_(handle) {}
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
  }
  HANDLE get() const { return handle_; }
  explicit operator bool() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

bool is_missing(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// Errors that another process holding an entry open causes, and that its
// closing ends: a delete-pending file, a directory that still holds one.
bool is_transient(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
         error == ERROR_ACCESS_DENIED || error == ERROR_DIR_NOT_EMPTY ||
         error == ERROR_DELETE_PENDING;
}

// The path with the \\?\ prefix, so that no length limit applies to what a
// tool creates below it.
std::wstring extended_length(const fs::path& absolute) {
  const std::wstring& text = absolute.native();
  if (text.rfind(LR"(\\?\)", 0) == 0) return text;
  if (text.rfind(LR"(\\)", 0) == 0) return LR"(\\?\UNC\)" + text.substr(2);
  return LR"(\\?\)" + text;
}

// The path as messages show it: without the \\?\ prefix.
std::string display(std::wstring_view path) {
  if (path.rfind(LR"(\\?\UNC\)", 0) == 0) return "\\\\" + wide_to_utf8_lossy(path.substr(8));
  if (path.rfind(LR"(\\?\)", 0) == 0) path.remove_prefix(4);
  return wide_to_utf8_lossy(path);
}

// The path `handle` refers to, links resolved, as \\?\<drive>:\...; empty
// with the error in `error` when the system cannot say.
std::wstring final_path(HANDLE handle, DWORD& error) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        ::GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()),
                                    FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) {
      error = ::GetLastError();
      return {};
    }
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(length);  // the size needed, with the terminating null
  }
}

std::wstring child_of(const std::wstring& directory, std::wstring_view name) {
  std::wstring child = directory;
  if (!child.empty() && child.back() != L'\\') child += L'\\';
  child += name;
  return child;
}

bool same_path(const std::wstring& a, const std::wstring& b) {
  return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// Removes one tree, counting what it could not remove and telling apart a
// failure that a moment's wait may cure.
class TreeRemover {
 public:
  // Removes the entry at `path`, which must turn out to be `name` inside the
  // directory whose final path is `parent`; `listed` are the attributes its
  // directory listing showed. Returns false when something was left.
  bool remove_entry(const std::wstring& parent, const std::wstring& path, std::wstring_view name,
                    DWORD listed) {
    // Share read and write, not delete: nobody renames the entry while it
    // is worked on. DELETE access is what the final disposition needs; a
    // directory is also listed through this handle.
    const bool listable =
        (listed & FILE_ATTRIBUTE_DIRECTORY) != 0 && (listed & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
    const FileHandle entry(::CreateFileW(path.c_str(),
                                         DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES |
                                             (listable ? FILE_LIST_DIRECTORY : 0),
                                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                         nullptr));
    if (!entry) {
      const DWORD error = ::GetLastError();
      return is_missing(error) || fail("CreateFileW", error, path);
    }
    DWORD error = 0;
    const std::wstring opened = final_path(entry.get(), error);
    if (opened.empty()) return fail("GetFinalPathNameByHandleW", error, path);
    if (!same_path(opened, child_of(parent, name))) {
      return fail_with(
          "a link that this system opens as its target " + display(opened) + "; left alone", path,
          false);
    }

    FILE_BASIC_INFO basic{};
    if (!::GetFileInformationByHandleEx(entry.get(), FileBasicInfo, &basic, sizeof basic)) {
      return fail("GetFileInformationByHandleEx", ::GetLastError(), path);
    }
    // Read-only blocks deletion. The handle is the entry itself (a link's
    // own attributes, never its target's), inside the tree.
    if (basic.FileAttributes & FILE_ATTRIBUTE_READONLY) {
      FILE_BASIC_INFO writable{};  // zero times: leave them unchanged
      writable.FileAttributes = basic.FileAttributes & ~DWORD{FILE_ATTRIBUTE_READONLY};
      if (writable.FileAttributes == 0) writable.FileAttributes = FILE_ATTRIBUTE_NORMAL;
      if (!::SetFileInformationByHandle(entry.get(), FileBasicInfo, &writable, sizeof writable)) {
        return fail("SetFileInformationByHandle", ::GetLastError(), path);
      }
    }
    const bool is_directory = (basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                              (basic.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
    if (is_directory && !listable) {
      return fail_with("became a directory while the tree was removed", path, true);
    }
    const bool emptied = !is_directory || remove_contents(entry.get(), opened, path);
    if (delete_on_close(entry.get(), error)) return true;
    // A directory left non-empty by a child's failure is no news.
    if (!emptied && error == ERROR_DIR_NOT_EMPTY) return false;
    return fail("SetFileInformationByHandle", error, path);
  }

  std::optional<std::string> leftovers() const {
    if (failures_ == 0) return std::nullopt;
    if (failures_ == 1) return first_failure_;
    return first_failure_ + "; and " + std::to_string(failures_ - 1) + " more entries";
  }

  /// Whether every failure may pass once other processes close the entries.
  bool only_transient() const { return only_transient_; }

  bool fail(const char* call, DWORD error, const std::wstring& path) {
    if (!is_transient(error)) only_transient_ = false;
    return record(os_error(call, error), path);
  }

 private:
  bool fail_with(const std::string& description, const std::wstring& path, bool transient) {
    if (!transient) only_transient_ = false;
    return record(description, path);
  }

  bool record(const std::string& description, const std::wstring& path) {
    if (failures_++ == 0) first_failure_ = description + " (" + display(path) + ")";
    return false;
  }

  // Removes what the directory open as `handle` (final path `directory`,
  // reached as `path`) holds. It is listed through that handle, not by
  // name, and all names are read before the first entry goes.
  bool remove_contents(HANDLE handle, const std::wstring& directory, const std::wstring& path) {
    struct Listed {
      std::wstring name;
      DWORD attributes;
    };
    std::vector<Listed> entries;
    // DWORD-aligned, as the records in it are.
    std::vector<DWORD> buffer(16 * 1024);
    for (FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;;
         kind = FileIdBothDirectoryInfo) {
      if (!::GetFileInformationByHandleEx(handle, kind, buffer.data(),
                                          static_cast<DWORD>(buffer.size() * sizeof(DWORD)))) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_NO_MORE_FILES) break;
        return fail("GetFileInformationByHandleEx", error, path);
      }
      const auto* bytes = reinterpret_cast<const unsigned char*>(buffer.data());
      for (;;) {
        const auto* record = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(bytes);
        std::wstring name(record->FileName, record->FileNameLength / sizeof(wchar_t));
        if (name != L"." && name != L"..") {
          entries.push_back({std::move(name), record->FileAttributes});
        }
        if (record->NextEntryOffset == 0) break;
        bytes += record->NextEntryOffset;
      }
    }
    bool all_removed = true;
    for (const Listed& entry : entries) {
      all_removed =
          remove_entry(directory, child_of(path, entry.name), entry.name, entry.attributes) &&
          all_removed;
    }
    return all_removed;
  }

  // Marks the entry for deletion when its handle closes. POSIX semantics
  // (Windows 10 1809 and later) take the name away at once, even while
  // another process still holds the file open with FILE_SHARE_DELETE;
  // elsewhere the plain disposition serves.
  static bool delete_on_close(HANDLE entry, DWORD& error) {
    // MinGW's headers hide this class behind a version no _WIN32_WINNT
    // reaches; its value is fixed by the Windows API.
    constexpr auto kFileDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
    struct {
      DWORD flags;
    } posix{FILE_DISPOSITION_FLAG_DELETE | FILE_DISPOSITION_FLAG_POSIX_SEMANTICS};
    if (::SetFileInformationByHandle(entry, kFileDispositionInfoEx, &posix, sizeof posix)) {
      return true;
    }
    error = ::GetLastError();
    if (error != ERROR_INVALID_PARAMETER && error != ERROR_NOT_SUPPORTED &&
        error != ERROR_INVALID_FUNCTION) {
      return false;
    }
    FILE_DISPOSITION_INFO plain{TRUE};
    if (::SetFileInformationByHandle(entry, FileDispositionInfo, &plain, sizeof plain)) return true;
    error = ::GetLastError();
    return false;
  }

  int failures_ = 0;
  bool only_transient_ = true;
  std::string first_failure_;
};

// How long an entry held open by another process is waited for, in all.
constexpr std::chrono::milliseconds kFirstRetryDelay{25};
constexpr int kAttempts = 7;  // 25 ms doubling: about 1.6 s of waiting

}  // namespace

std::optional<std::string> remove_tree(const fs::path& given) noexcept {
  try {
    std::error_code error;
    fs::path root = fs::absolute(given, error).lexically_normal();
    if (error) return "remove_tree: " + error.message() + " (" + path_to_utf8(given) + ")";
    if (!root.has_filename()) root = root.parent_path();  // "dir\" names "dir"
    if (root == root.root_path()) return std::nullopt;
    const std::wstring path = extended_length(root);
    const std::wstring name = root.filename().native();

    // The folder that holds the root may be reached through links: it is
    // where the tree lies, not part of it. Its final path is what the root
    // must turn out to be inside.
    const FileHandle holder(
        ::CreateFileW(extended_length(root.parent_path()).c_str(), FILE_READ_ATTRIBUTES,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    TreeRemover report;
    if (!holder) {
      const DWORD code = ::GetLastError();
      if (is_missing(code)) return std::nullopt;
      report.fail("CreateFileW", code, extended_length(root.parent_path()));
      return report.leftovers();
    }
    DWORD code = 0;
    const std::wstring parent = final_path(holder.get(), code);
    if (parent.empty()) {
      report.fail("GetFinalPathNameByHandleW", code, extended_length(root.parent_path()));
      return report.leftovers();
    }

    auto delay = kFirstRetryDelay;
    for (int attempt = 1;; ++attempt) {
      const DWORD listed = ::GetFileAttributesW(path.c_str());
      if (listed == INVALID_FILE_ATTRIBUTES && is_missing(::GetLastError())) return std::nullopt;
      TreeRemover remover;
      if (remover.remove_entry(parent, path, name,
                               listed == INVALID_FILE_ATTRIBUTES ? 0 : listed)) {
        return std::nullopt;
      }
      if (!remover.only_transient() || attempt == kAttempts) return remover.leftovers();
      std::this_thread::sleep_for(delay);
      delay *= 2;
    }
  } catch (const std::exception& error) {  // a path or a message out of memory
    return std::string("remove_tree: ") + error.what();
  }
}

}  // namespace golden_live
