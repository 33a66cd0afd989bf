// A tiny child for the Windows runner smoke test. The first argument picks
// what it does; everything it prints is UTF-8 with "\n" line ends.
//   args A...         prints each argument as "[A]" on a line of its own
//   env NAME...       prints every entry of its block whose name matches, any case
//   env-sorted        prints "sorted" when its block is in Windows' order, else
//                     "unsorted:" and each pair out of order
//   readenv NAME...   prints read_environment_variable's view of each name
//   lone-surrogate    runs "readenv" on a child whose block holds a lone surrogate
//   cwd               prints its working directory
//   stdin             reads standard input to its end and prints the byte count
//   flood BYTES       writes BYTES to stdout ('o'...) and to stderr ('e'...)
//   exit CODE         ends with CODE (decimal, may be negative)
//   sleep MS          sleeps, then ends with 0
//   grandchild MS     starts "sleep MS" sharing its stdout, then ends with 0
#include <windows.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "system/environment.h"
#include "system/unique_handle-win32.h"

namespace {

std::string utf8(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                        nullptr, nullptr);
  return out;
}

// WriteFile, not the C runtime, so no "\r\n" translation happens.
void write_all(DWORD which, std::string_view bytes) {
  const HANDLE out = ::GetStdHandle(which);
  while (!bytes.empty()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 16));
    if (!::WriteFile(out, bytes.data(), chunk, &written, nullptr)) std::exit(90);
    bytes.remove_prefix(written);
  }
}
void print(std::string_view line) { write_all(STD_OUTPUT_HANDLE, std::string(line) + "\n"); }

std::wstring_view entry_name(std::wstring_view entry) {
  return entry.substr(0, entry.find(L'=', 1));
}

template <typename Visit>
void for_each_entry(Visit visit) {
  wchar_t* block = ::GetEnvironmentStringsW();
  for (const wchar_t* entry = block; *entry != L'\0';) {
    const std::wstring_view text(entry);
    visit(text);
    entry += text.size() + 1;
  }
  ::FreeEnvironmentStringsW(block);
}

int compare_names(std::wstring_view a, std::wstring_view b) {
  return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), TRUE);
}

std::wstring own_path() {
  std::wstring path(32768, L'\0');
  path.resize(::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
  return path;
}

// Starts this program again with `arguments` and `environment` (a whole
// block), sharing this process's standard handles, and waits for it.
int run_self(const std::wstring& arguments, std::wstring environment) {
  const std::wstring program = own_path();
  std::wstring line = L"\"" + program + L"\" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION started{};
  if (!::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE,
                        CREATE_UNICODE_ENVIRONMENT, environment.data(), nullptr, &startup,
                        &started)) {
    return 91;
  }
  const golden_live::UniqueHandle process(started.hProcess);
  const golden_live::UniqueHandle thread(started.hThread);
  ::WaitForSingleObject(process.get(), INFINITE);
  DWORD code = 92;
  ::GetExitCodeProcess(process.get(), &code);
  return static_cast<int>(code);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  const std::wstring_view mode = argv[1];
  if (mode == L"args") {
    for (int i = 2; i < argc; ++i) print("[" + utf8(argv[i]) + "]");
  } else if (mode == L"env") {
    for (int i = 2; i < argc; ++i) {
      for_each_entry([&](std::wstring_view entry) {
        if (compare_names(entry_name(entry), argv[i]) == CSTR_EQUAL) print(utf8(entry));
      });
    }
  } else if (mode == L"env-sorted") {
    std::wstring previous;
    std::string disorder;
    for_each_entry([&](std::wstring_view entry) {
      if (!previous.empty() && compare_names(entry_name(entry), previous) == CSTR_LESS_THAN) {
        disorder += " " + utf8(previous) + " before " + utf8(entry_name(entry)) + ";";
      }
      previous = entry_name(entry);
    });
    print(disorder.empty() ? "sorted" : "unsorted:" + disorder);
  } else if (mode == L"readenv") {
    for (int i = 2; i < argc; ++i) {
      const auto value = golden_live::read_environment_variable(utf8(argv[i]).c_str());
      using State = golden_live::EnvironmentValue::State;
      const char* state = value.state == State::set           ? "set"
                          : value.state == State::not_unicode ? "not_unicode"
                                                              : "unset";
      print(utf8(argv[i]) + " " + state + " [" + value.value + "]");
    }
  } else if (mode == L"lone-surrogate") {
    std::wstring block = L"GOLDEN_LIVE_LONE=a";
    block += static_cast<wchar_t>(0xD800);
    block += L'b';
    block += L'\0';
    block += std::wstring(L"GOLDEN_LIVE_PAIR=\U0001F600") + L'\0';
    block += L'\0';
    return run_self(L"readenv GOLDEN_LIVE_LONE GOLDEN_LIVE_PAIR", block);
  } else if (mode == L"cwd") {
    std::wstring cwd(32768, L'\0');
    cwd.resize(::GetCurrentDirectoryW(static_cast<DWORD>(cwd.size()), cwd.data()));
    print(utf8(cwd));
  } else if (mode == L"stdin") {
    char buffer[4096];
    DWORD n = 0;
    std::size_t total = 0;
    while (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof(buffer), &n, nullptr) &&
           n > 0) {
      total += n;
    }
    print(std::to_string(total));
  } else if (mode == L"flood" && argc == 3) {
    const std::size_t bytes = std::wcstoull(argv[2], nullptr, 10);
    // Alternating chunks: a parent that read only one stream at a time would
    // leave this blocked on the other's full pipe.
    const std::string out_chunk(1 << 16, 'o');
    const std::string err_chunk(1 << 16, 'e');
    for (std::size_t done = 0; done < bytes; done += out_chunk.size()) {
      const std::size_t n = std::min(out_chunk.size(), bytes - done);
      write_all(STD_OUTPUT_HANDLE, std::string_view(out_chunk).substr(0, n));
      write_all(STD_ERROR_HANDLE, std::string_view(err_chunk).substr(0, n));
    }
  } else if (mode == L"exit" && argc == 3) {
    return static_cast<int>(std::wcstol(argv[2], nullptr, 10));
  } else if (mode == L"sleep" && argc == 3) {
    ::Sleep(static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10)));
  } else if (mode == L"grandchild" && argc == 3) {
    const std::wstring program = own_path();
    std::wstring line = L"\"" + program + L"\" sleep " + argv[2];
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION started{};
    if (!::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                          &startup, &started)) {
      return 93;
    }
    golden_live::UniqueHandle(started.hThread).reset();
    golden_live::UniqueHandle(started.hProcess).reset();
  } else {
    return 2;
  }
  return 0;
}
