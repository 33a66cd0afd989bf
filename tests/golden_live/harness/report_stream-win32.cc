#include <cstdlib>

#include "harness/report_stream.h"
#include "text/wide_text-win32.h"

namespace golden_live::harness {
namespace {

// The console's output code page before the run, put back when the program
// exits: the console belongs to the shell that started the suite. Written
// once, before any thread starts.
UINT console_code_page_before = 0;

void restore_console_code_page() {
  if (console_code_page_before != 0) ::SetConsoleOutputCP(console_code_page_before);
}

bool is_console(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode);
}

}  // namespace

// Windows has no SIGPIPE, and handles are not numbered like descriptors: a
// missing standard output is the one thing to find out. The report is UTF-8
// (non-ASCII text in the tool's output, the cases' texts and paths); a
// console shows it as written only when its output code page is UTF-8, so
// the run sets that code page for as long as it lasts.
std::string prepare_report_stream() {
  const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  if (out == nullptr || out == INVALID_HANDLE_VALUE) {
    return "cannot write the report: standard output is closed";
  }
  if (is_console(out) || is_console(::GetStdHandle(STD_ERROR_HANDLE))) {
    const UINT before = ::GetConsoleOutputCP();
    if (before != 0 && before != CP_UTF8 && ::SetConsoleOutputCP(CP_UTF8)) {
      console_code_page_before = before;
      std::atexit(restore_console_code_page);
    }
  }
  return {};
}

}  // namespace golden_live::harness
