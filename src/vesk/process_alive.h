#pragma once

#include <cstdint>

namespace vesk {

/// True when a process with this id exists right now. Ids that cannot name a process (zero,
/// negative, out of the platform's range) give false; nothing is ever signalled.
bool process_alive(std::int64_t pid);

}  // namespace vesk
