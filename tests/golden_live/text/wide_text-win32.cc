/*
 * Converts between UTF-8 and UTF-16 with the Win32 calls, and words system error codes as UTF-8.
 * Each conversion calls the API twice, first to measure, then to fill a string of that size. The
 * strict and lossy UTF-16 conversions share one helper and differ only in its flags.
 */
#include "text/wide_text-win32.h"

#include <memory>

namespace golden_live {
namespace {

std::optional<std::string> to_utf8(std::wstring_view text, DWORD flags) {
  // The API reports 0 for a zero-length input, the same as for a failure, so empty text must
  // return before the size check.
  if (text.empty()) return std::string();
  const int size = ::WideCharToMultiByte(CP_UTF8, flags, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
  if (size <= 0) return std::nullopt;
  std::string utf8(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, flags, text.data(), static_cast<int>(text.size()), utf8.data(),
                        size, nullptr, nullptr);
  return utf8;
}

}  // namespace

std::optional<std::wstring> utf8_to_wide(std::string_view text) {
  if (text.empty()) return std::wstring();
  const int size = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                         static_cast<int>(text.size()), nullptr, 0);
  if (size <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                        wide.data(), size);
  return wide;
}

std::optional<std::string> wide_to_utf8(std::wstring_view text) {
  return to_utf8(text, WC_ERR_INVALID_CHARS);
}

std::string wide_to_utf8_lossy(std::wstring_view text) { return to_utf8(text, 0).value_or(""); }

std::string system_message(DWORD error) {
  wchar_t* buffer = nullptr;
  // With ALLOCATE_BUFFER the system stores a new buffer's address through this argument, hence the
  // cast; the buffer must be released with LocalFree.
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::unique_ptr<wchar_t, decltype(&::LocalFree)> owned(buffer, &::LocalFree);
  if (length == 0) return "error " + std::to_string(error);
  std::wstring_view text(buffer, length);
  // System messages usually end in CR LF; trimming the view lets callers embed the text in a line.
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) {
    text.remove_suffix(1);
  }
  return wide_to_utf8_lossy(text);
}

std::string os_error(const char* call, DWORD error) {
  return std::string(call) + ": " + system_message(error);
}

}  // namespace golden_live
