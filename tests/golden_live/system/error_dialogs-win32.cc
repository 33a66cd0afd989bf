#include <windows.h>

#include "system/error_dialogs.h"

namespace golden_live {

void disable_error_dialogs() noexcept {
  // Added to what the process was started with, which a parent may have
  // chosen (SEM_NOOPENFILEERRORBOX, say).
  ::SetErrorMode(::GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
}

}  // namespace golden_live
