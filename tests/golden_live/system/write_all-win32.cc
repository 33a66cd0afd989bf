/*
 * Feeds the buffer to WriteFile piece by piece, dropping what each call wrote, until nothing is
 * left or a call fails.
 */
#include <algorithm>
#include <cstddef>

#include "system/write_all.h"

namespace golden_live {

DWORD write_all(HANDLE handle, std::string_view bytes) {
  while (!bytes.empty()) {
    // WriteFile counts in a DWORD, which a larger size_t would overflow.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!::WriteFile(handle, bytes.data(), chunk, &written, nullptr)) return ::GetLastError();
    bytes.remove_prefix(written);
  }
  return ERROR_SUCCESS;
}

}  // namespace golden_live
