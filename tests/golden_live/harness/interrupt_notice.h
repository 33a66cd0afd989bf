#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "harness/run_stop.h"

namespace golden_live::harness {

/// What the program says on stderr the moment `interrupt` arrives, given the
/// sandbox homes that exist then. The first time, the run stops: how many
/// homes it is removing, and that a second interrupt exits at once. `again`:
/// the program exits now, and the lines name every home it leaves.
std::string interrupt_notice(const Interrupt& interrupt, bool again,
                             const std::vector<std::filesystem::path>& homes);

}  // namespace golden_live::harness
