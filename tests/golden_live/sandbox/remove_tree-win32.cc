// Removal on Windows, by handle. Every entry is opened with
// FILE_FLAG_OPEN_REPARSE_POINT, so a junction, symbolic link or mount point
// is opened as itself: it is deleted as a leaf, never entered, and its
// target never changed.
//
// What a handle refers to is told by its volume serial number and file id,
// which must be those the directory listing showed for the entry and the
// volume the tree lies on: an entry replaced meanwhile, or another volume
// mounted inside, is left and reported. A system that resolves a link
// despite the flag (wine opens the Unix links it shows as its target, and
// lists a link with its target's file id) is caught by the handle's own
// name on its volume, which must be the entry's place in the tree; that
// name is read whole, whatever its length.
//
// Attributes are never changed through a file that has another link: such a
// file may be the same as one outside the tree. A read-only file is deleted
// with FILE_DISPOSITION_FLAG_IGNORE_READONLY_ATTRIBUTE; only where the
// system does not know that flag is the bit cleared first, and only on a
// file with one link.
//
// A directory stays open without FILE_SHARE_DELETE while its contents go,
// so no other process can rename or replace it meanwhile; it is deleted
// through that same handle once empty.
//
// The walk is a loop over a stack of those directories, not a recursion,
// and keeps one path, cut back as it comes up: memory grows by a handle and
// a listing a level, never by a path a level. Each entry is opened by its
// whole path with the \\?\ prefix, so the tree goes as deep as such a path
// reaches (32,767 characters); an entry deeper than that is named as left.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "sandbox/remove_tree.h"
#include "system/paths.h"
#include "system/system_error.h"
#include "system/unique_handle-win32.h"
#include "text/wide_text-win32.h"

namespace golden_live {
namespace {

namespace fs = std::filesystem;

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

// The name `handle` has on its volume (\dir\entry, without the drive),
// read whole whatever its length; empty with the error in `error` when the
// system cannot say.
std::wstring name_on_volume(HANDLE handle, DWORD& error) {
  // DWORD-aligned, as FILE_NAME_INFO is.
  std::vector<DWORD> buffer(256);
  for (;;) {
    const DWORD size = static_cast<DWORD>(buffer.size() * sizeof(DWORD));
    const auto* info = reinterpret_cast<const FILE_NAME_INFO*>(buffer.data());
    if (::GetFileInformationByHandleEx(handle, FileNameInfo, buffer.data(), size)) {
      return std::wstring(info->FileName, info->FileNameLength / sizeof(wchar_t));
    }
    error = ::GetLastError();
    if (error != ERROR_MORE_DATA) return {};
    // FileNameLength says how long the whole name is; a system that does
    // not say gets a buffer twice as large each time.
    const std::size_t needed =
        (offsetof(FILE_NAME_INFO, FileName) + info->FileNameLength) / sizeof(DWORD) + 1;
    buffer.resize(std::max(needed, buffer.size() * 2));
  }
}

std::wstring child_of(const std::wstring& directory, std::wstring_view name) {
  std::wstring child = directory;
  if (!child.empty() && child.back() != L'\\') child += L'\\';
  child += name;
  return child;
}

bool same_name(const std::wstring& a, const std::wstring& b) {
  return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// An entry as its directory's listing showed it.
struct Listed {
  std::wstring name;
  DWORD attributes = 0;
  std::uint64_t file_id = 0;  ///< 0: the file system gave none
};

std::uint64_t file_id_of(const BY_HANDLE_FILE_INFORMATION& info) {
  return (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
}

// What removing one entry came to.
enum class Removal {
  removed,
  gone,  ///< nothing was there any more
  left,
  entered,  ///< a directory, now being emptied: it goes when the walk leaves it
};

// Removes one tree, counting what it could not remove and telling apart a
// failure that a moment's wait may cure. The walk is a loop over a stack of
// the directories being emptied, each held open until it is deleted; their
// path and their name on the volume are one buffer each, cut back as the
// walk comes up, so a level costs its handle and its listing.
class TreeRemover {
 public:
  // Removes the entry at `path`, which must turn out to be the one listed as
  // `listed` in the folder named `holder_name` on the volume `volume`, and
  // everything below it.
  Removal remove(std::wstring holder_name, DWORD volume, std::wstring path, const Listed& listed) {
    volume_ = volume;
    volume_name_ = std::move(holder_name);
    path_ = std::move(path);
    Removal removal = visit(listed);
    while (!levels_.empty()) {
      Level& top = levels_.back();
      if (top.entries.empty()) {
        removal = leave_top();
        continue;
      }
      const Listed entry = std::move(top.entries.back());
      top.entries.pop_back();
      if (path_.back() != L'\\') path_ += L'\\';
      path_ += entry.name;
      const Removal child = visit(entry);
      if (child == Removal::entered) continue;
      path_.resize(levels_.back().path_size);
      if (child == Removal::left) levels_.back().emptied = false;
    }
    return removal;
  }

  std::optional<std::string> leftovers() const {
    if (failures_ == 0) return std::nullopt;
    if (failures_ == 1) return first_failure_;
    return first_failure_ + "; and " + std::to_string(failures_ - 1) + " more entries";
  }

  /// Whether every failure may pass once other processes close the entries.
  bool only_transient() const { return only_transient_; }

  Removal fail(const char* call, DWORD error, const std::wstring& path) {
    if (!is_transient(error)) only_transient_ = false;
    return record(os_error(call, error), path);
  }

 private:
  // A directory being emptied, open as `handle` without FILE_SHARE_DELETE.
  struct Level {
    UniqueHandle handle;
    BY_HANDLE_FILE_INFORMATION info{};
    std::size_t path_size = 0;    ///< of path_, when it names this directory
    std::size_t name_size = 0;    ///< of volume_name_, the same
    std::vector<Listed> entries;  ///< still to remove, taken from the back
    bool emptied = true;          ///< everything taken so far went
  };

  Removal fail_with(const std::string& description, const std::wstring& path, bool transient) {
    if (!transient) only_transient_ = false;
    return record(description, path);
  }

  Removal record(const std::string& description, const std::wstring& path) {
    if (failures_++ == 0) first_failure_ = description + " (" + display(path) + ")";
    return Removal::left;
  }

  // Removes the entry at path_, which must turn out to be the one listed as
  // `listed` in the directory at the top of the stack (or the holder): a
  // file or a link at once; a directory is entered (pushed).
  Removal visit(const Listed& listed) {
    // Share read and write, not delete: nobody renames the entry while it
    // is worked on. DELETE access is what the final disposition needs; a
    // directory is also listed through this handle.
    const bool listable = (listed.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                          (listed.attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
    UniqueHandle entry(::CreateFileW(path_.c_str(),
                                     DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES |
                                         (listable ? FILE_LIST_DIRECTORY : 0),
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                     nullptr));
    if (!entry) {
      const DWORD error = ::GetLastError();
      if (is_missing(error)) return Removal::gone;
      return fail("CreateFileW", error, path_);
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(entry.get(), &info)) {
      return fail("GetFileInformationByHandle", ::GetLastError(), path_);
    }
    if (info.dwVolumeSerialNumber != volume_) {
      return fail_with("another volume mounted here; left, never entered", path_, false);
    }
    if (listed.file_id != 0 && file_id_of(info) != listed.file_id) {
      return fail_with("replaced by another file while the tree was removed; left alone", path_,
                       false);
    }
    DWORD error = 0;
    std::wstring name = name_on_volume(entry.get(), error);
    if (name.empty()) return fail("GetFileInformationByHandleEx", error, path_);
    if (!same_name(name, child_of(volume_name_, listed.name))) {
      return fail_with(
          "a link that this system opens as its target " + display(name) + "; left alone", path_,
          false);
    }

    const bool read_only = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    const bool is_directory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                              (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
    if (is_directory && !listable) {
      return fail_with("became a directory while the tree was removed", path_, true);
    }
    if (!is_directory) return delete_entry(entry.get(), info, false, true);
    // Windows lets a read-only directory go with its contents, but wine
    // keeps its Unix mode, which then keeps the contents: the bit goes
    // first. A directory has no other link, so this changes nothing else.
    if (read_only && !clear_read_only(entry.get(), info)) {
      return fail("SetFileInformationByHandle", ::GetLastError(), path_);
    }
    Level level{std::move(entry), info, path_.size(), name.size(), {}, true};
    // All names are read before the first entry goes.
    level.emptied = list(level.handle.get(), level.entries);
    volume_name_ = std::move(name);
    levels_.push_back(std::move(level));
    return Removal::entered;
  }

  // The directory at the top of the stack is as empty as the walk could
  // make it: it is popped and deleted, and its parent told when something
  // was left.
  Removal leave_top() {
    Level left = std::move(levels_.back());
    levels_.pop_back();
    const Removal removal = delete_entry(left.handle.get(), left.info, true, left.emptied);
    left.handle.reset();  // a delete-on-close disposition takes effect here
    if (!levels_.empty()) {
      path_.resize(levels_.back().path_size);
      volume_name_.resize(levels_.back().name_size);
      if (removal == Removal::left) levels_.back().emptied = false;
    }
    return removal;
  }

  // Deletes the entry at path_, open as `entry` with the information `info`;
  // a directory once `emptied` of all it listed, or not.
  Removal delete_entry(HANDLE entry, const BY_HANDLE_FILE_INFORMATION& info, bool is_directory,
                       bool emptied) {
    const bool read_only = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    DWORD error = 0;
    if (delete_on_close(entry, read_only && !is_directory, error)) return Removal::removed;
    if (error == ERROR_DIR_NOT_EMPTY) {
      // A directory left non-empty by a child's failure is no news.
      if (!emptied) return Removal::left;
      // Every entry it listed went, yet it holds one: a file another
      // process still holds open, or what this system does not list (wine
      // hides a link to nothing).
      return fail_with("not empty, though every entry it listed was removed", path_, true);
    }
    if (!read_only || is_directory || error != ERROR_ACCESS_DENIED) {
      return fail("SetFileInformationByHandle", error, path_);
    }
    // This system cannot delete a read-only file as it is. The bit is
    // shared by every link to the file, and another link may lie outside
    // the tree: it is cleared only on a file with no other.
    if (info.nNumberOfLinks != 1) {
      return fail_with("read-only, and its attribute is shared with " +
                           std::to_string(info.nNumberOfLinks - 1) +
                           " other link(s), which may lie outside; left unchanged",
                       path_, false);
    }
    if (!clear_read_only(entry, info)) {
      return fail("SetFileInformationByHandle", ::GetLastError(), path_);
    }
    if (delete_on_close(entry, false, error)) return Removal::removed;
    return fail("SetFileInformationByHandle", error, path_);
  }

  // The entries of the directory open as `handle` (reached as path_), read
  // through that handle, not by name; false when it cannot be listed.
  bool list(HANDLE handle, std::vector<Listed>& entries) {
    // DWORD-aligned, as the records in it are.
    std::vector<DWORD> buffer(16 * 1024);
    for (FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;;
         kind = FileIdBothDirectoryInfo) {
      if (!::GetFileInformationByHandleEx(handle, kind, buffer.data(),
                                          static_cast<DWORD>(buffer.size() * sizeof(DWORD)))) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_NO_MORE_FILES) return true;
        fail("GetFileInformationByHandleEx", error, path_);
        return false;
      }
      const auto* bytes = reinterpret_cast<const unsigned char*>(buffer.data());
      for (;;) {
        const auto* record = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(bytes);
        std::wstring name(record->FileName, record->FileNameLength / sizeof(wchar_t));
        if (name != L"." && name != L"..") {
          entries.push_back({std::move(name), record->FileAttributes,
                             static_cast<std::uint64_t>(record->FileId.QuadPart)});
        }
        if (record->NextEntryOffset == 0) break;
        bytes += record->NextEntryOffset;
      }
    }
  }

  // Clears the read-only bit of the entry open as `handle`, whose
  // information is `info`, leaving its other attributes and its times.
  static bool clear_read_only(HANDLE handle, const BY_HANDLE_FILE_INFORMATION& info) {
    FILE_BASIC_INFO writable{};  // zero times: leave them unchanged
    writable.FileAttributes = info.dwFileAttributes & ~DWORD{FILE_ATTRIBUTE_READONLY};
    if (writable.FileAttributes == 0) writable.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    return ::SetFileInformationByHandle(handle, FileBasicInfo, &writable, sizeof writable) != 0;
  }

  // Marks the entry for deletion when its handle closes. POSIX semantics
  // (Windows 10 1809 and later) take the name away at once, even while
  // another process still holds the file open with FILE_SHARE_DELETE, and
  // delete a read-only file as it is when `ignore_read_only`; elsewhere the
  // plain disposition serves, and a read-only file is refused
  // (ERROR_ACCESS_DENIED).
  static bool delete_on_close(HANDLE entry, bool ignore_read_only, DWORD& error) {
    // MinGW's headers hide this class behind a version no _WIN32_WINNT
    // reaches; its value is fixed by the Windows API.
    constexpr auto kFileDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
    struct {
      DWORD flags;
    } posix{FILE_DISPOSITION_FLAG_DELETE | FILE_DISPOSITION_FLAG_POSIX_SEMANTICS |
            (ignore_read_only ? DWORD{FILE_DISPOSITION_FLAG_IGNORE_READONLY_ATTRIBUTE} : 0)};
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

  DWORD volume_ = 0;          ///< the serial number of the volume the tree lies on
  std::wstring volume_name_;  ///< the name on it of the directory at the top of the stack
  std::wstring path_;         ///< the path of the entry being worked on
  std::vector<Level> levels_;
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

    // The folder that holds the root may be reached through links: it is
    // where the tree lies, not part of it. The root must turn out to be
    // inside it, on its volume.
    const std::wstring holder_path = extended_length(root.parent_path());
    const UniqueHandle holder(::CreateFileW(holder_path.c_str(), FILE_READ_ATTRIBUTES,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                            nullptr));
    TreeRemover report;
    if (!holder) {
      const DWORD code = ::GetLastError();
      if (is_missing(code)) return std::nullopt;
      report.fail("CreateFileW", code, holder_path);
      return report.leftovers();
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(holder.get(), &info)) {
      report.fail("GetFileInformationByHandle", ::GetLastError(), holder_path);
      return report.leftovers();
    }
    DWORD code = 0;
    const std::wstring holder_name = name_on_volume(holder.get(), code);
    if (holder_name.empty()) {
      report.fail("GetFileInformationByHandleEx", code, holder_path);
      return report.leftovers();
    }

    auto delay = kFirstRetryDelay;
    for (int attempt = 1;; ++attempt) {
      const DWORD listed = ::GetFileAttributesW(path.c_str());
      if (listed == INVALID_FILE_ATTRIBUTES && is_missing(::GetLastError())) return std::nullopt;
      // The root is not listed by its holder here: it has no file id to match.
      TreeRemover remover;
      const Removal removal = remover.remove(
          holder_name, info.dwVolumeSerialNumber, path,
          Listed{root.filename().native(), listed == INVALID_FILE_ATTRIBUTES ? 0 : listed, 0});
      if (removal != Removal::left) return std::nullopt;
      if (!remover.only_transient() || attempt == kAttempts) return remover.leftovers();
      std::this_thread::sleep_for(delay);
      delay *= 2;
    }
  } catch (const std::exception& error) {  // a path or a message out of memory
    return std::string("remove_tree: ") + error.what();
  }
}

}  // namespace golden_live
