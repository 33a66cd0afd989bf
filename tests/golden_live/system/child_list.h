#pragma once

#include <vector>

namespace golden_live {

/// The processes whose parent is one of this program's threads: the tools
/// it started, and what it adopted as a child subreaper (or as the first
/// process of a process namespace). Linux only; empty elsewhere.
std::vector<int> children_of_this_program();

}  // namespace golden_live
