#pragma once

#include <span>

#include "common/expected.h"
#include "system/unique_fd.h"

namespace golden_live {

/// The program that is the first process of each sealed run's PID namespace
/// (run_init.cc), as the build made it: the bytes of a static executable,
/// carried inside the suite so that no file of its own has to be found or
/// installed. Empty where the build makes none (outside Linux).
std::span<const unsigned char> run_init_image();

/// The image in a sealed file of its own in memory (Linux), which a sealed
/// start executes with `execveat`: the file, or the failed step.
common::Expected<UniqueFd> run_init_file();

}  // namespace golden_live
