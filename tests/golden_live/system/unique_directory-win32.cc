// Unique private directories on Windows: a random name and a DACL that
// grants access to the current user alone.
// clang-format off
#include "system/system_error.h"  // brings <windows.h>, which <sddl.h> needs first
#include <sddl.h>
// clang-format on

#include <memory>
#include <random>
#include <string_view>

#include "system/paths.h"
#include "system/unique_directory.h"
#include "system/unique_handle-win32.h"

namespace golden_live {
namespace {

// Owns memory the system allocated with LocalAlloc.
struct LocalFreeDeleter {
  void operator()(void* memory) const { ::LocalFree(memory); }
};
template <typename T>
using LocalPtr = std::unique_ptr<T, LocalFreeDeleter>;

// A protected DACL (nothing inherited from the parent) with one entry: full
// access for the user this process runs as, inherited by everything the case
// and the tool create below it. The equivalent of mode 0700; the user's own
// temporary directory is usually private already, but TMP may point at a
// shared folder such as C:\Windows\Temp.
common::Expected<LocalPtr<void>> owner_only_descriptor() {
  HANDLE opened = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &opened)) {
    return common::Failure{os_error("OpenProcessToken", ::GetLastError())};
  }
  const UniqueHandle token(opened);

  DWORD size = 0;
  ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  auto user = std::make_unique<unsigned char[]>(size);
  if (!::GetTokenInformation(token.get(), TokenUser, user.get(), size, &size)) {
    return common::Failure{os_error("GetTokenInformation", ::GetLastError())};
  }
  wchar_t* sid_text = nullptr;
  if (!::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.get())->User.Sid, &sid_text)) {
    return common::Failure{os_error("ConvertSidToStringSidW", ::GetLastError())};
  }
  const LocalPtr<wchar_t> owned_sid_text(sid_text);

  const std::wstring sddl = std::wstring(L"D:P(A;OICI;FA;;;") + sid_text + L")";
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                              &descriptor, nullptr)) {
    return common::Failure{
        os_error("ConvertStringSecurityDescriptorToSecurityDescriptorW", ::GetLastError())};
  }
  return LocalPtr<void>(descriptor);
}

// 64 bits from the system's random source (std::random_device reads
// RtlGenRandom on Windows), so no other program can guess the next name.
std::wstring random_name(const std::string& prefix) {
  std::random_device source;
  const std::uint64_t bits = (static_cast<std::uint64_t>(source()) << 32) ^ source();
  std::wstring name = path_from_utf8(prefix).wstring();
  for (int shift = 60; shift >= 0; shift -= 4) name += L"0123456789abcdef"[(bits >> shift) & 0xF];
  return name;
}

}  // namespace

common::Expected<std::filesystem::path> temporary_directory() {
  // GetTempPathW, which the library asks, names the directory even when it
  // does not exist; the library's error leaves the name out.
  std::error_code error;
  std::filesystem::path directory = std::filesystem::temp_directory_path(error);
  if (!error) directory = std::filesystem::absolute(directory, error);
  if (!error) return directory;
  wchar_t buffer[MAX_PATH + 1];
  const DWORD length = ::GetTempPathW(MAX_PATH + 1, buffer);
  const std::string named =
      length > 0 && length <= MAX_PATH ? path_to_utf8(std::filesystem::path(buffer)) : "(unknown)";
  return common::Failure{"cannot use the temporary directory " + named +
                         " (TMP, TEMP): " + error.message()};
}

common::Expected<std::filesystem::path> create_unique_directory(const std::filesystem::path& parent,
                                                                const std::string& prefix) {
  const std::string failure = "cannot create a directory in " + path_to_utf8(parent) + ": ";
  const auto descriptor = owner_only_descriptor();
  if (!descriptor) return common::Failure{failure + descriptor.error()};
  SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), descriptor->get(), FALSE};

  // A collision with 64 random bits means something is wrong with the random
  // source; a few retries tell that apart from bad luck.
  constexpr int kAttempts = 16;
  DWORD error = ERROR_ALREADY_EXISTS;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::filesystem::path candidate = parent / random_name(prefix);
    if (::CreateDirectoryW(candidate.c_str(), &attributes)) return candidate;
    error = ::GetLastError();
    if (error != ERROR_ALREADY_EXISTS) break;
  }
  return common::Failure{failure + os_error("CreateDirectoryW", error)};
}

}  // namespace golden_live
