#include "harness/report_stream.h"
#include "text/wide_text-win32.h"

namespace golden_live::harness {

// Windows has no SIGPIPE, and handles are not numbered like descriptors: a
// missing standard output is the one thing to find out.
std::string prepare_report_stream() {
  const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  if (out == nullptr || out == INVALID_HANDLE_VALUE) {
    return "cannot write the report: standard output is closed";
  }
  return {};
}

}  // namespace golden_live::harness
