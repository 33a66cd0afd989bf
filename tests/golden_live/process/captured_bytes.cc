/*
 * Backs a captured view with a shared heap string.
 */
#include "process/captured_bytes.h"

#include <ostream>

namespace golden_live {

CapturedBytes::CapturedBytes(std::string bytes) {
  auto held = std::make_shared<const std::string>(std::move(bytes));
  // Must precede the move below, which leaves `held` null.
  bytes_ = *held;
  owner_ = std::move(held);
}

std::ostream& operator<<(std::ostream& out, const CapturedBytes& bytes) {
  return out << bytes.view();
}

}  // namespace golden_live
