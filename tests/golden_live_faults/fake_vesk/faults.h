#pragma once

#include <string>
#include <string_view>

#include "fake_vesk/invocation.h"
#include "fake_vesk/reply.h"

namespace fake_vesk {

/// Applies the fault named by `selector` (`<fault>` or `<fault>@<kind>`, the
/// value of FAKE_VESK_FAULT) to the reply, when `invocation` is the one the
/// fault targets; other invocations keep the correct reply. Returns an error
/// text for a fault that does not exist or names no target.
std::string apply_fault(std::string_view selector, const Invocation& invocation, Reply& reply);

}  // namespace fake_vesk
