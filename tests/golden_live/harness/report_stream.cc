#include "harness/report_stream.h"

#include <cerrno>
#include <ostream>
#include <system_error>

namespace golden_live::harness {

std::string flush_report(std::ostream& out) {
  // The stream keeps no error number: errno, cleared first, tells what the
  // failing write met (EPIPE, ENOSPC, EBADF).
  errno = 0;
  out.flush();
  if (out) return {};
  const int error = errno;
  std::string why = "cannot write the report";
  if (error != 0) why += ": " + std::generic_category().message(error);
  return why;
}

}  // namespace golden_live::harness
