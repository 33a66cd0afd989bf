/*
 * Puts the call's name before the description of its errno value.
 */
#include <system_error>

#include "system/system_error.h"

namespace golden_live {

std::string os_error(const char* call, int error) {
  return std::string(call) + ": " + std::generic_category().message(error);
}

}  // namespace golden_live
