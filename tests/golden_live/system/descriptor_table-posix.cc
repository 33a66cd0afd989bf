#include "system/descriptor_table.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

namespace golden_live {

void reserve_descriptor_table(std::size_t count) {
  // A descriptor at the last slot wanted grows the table to hold it; the
  // table keeps its size once the descriptor is closed again.
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return;
  const auto last = static_cast<long>(std::min<rlim_t>(count, limit.rlim_cur) - 1);
  if (last < 3) return;
  const int probe = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, last);
  if (probe >= 0) ::close(probe);
}

}  // namespace golden_live
