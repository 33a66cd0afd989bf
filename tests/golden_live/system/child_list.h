#pragma once

#include <vector>

namespace golden_live {

/// The processes whose parent is one of this program's threads: the tools
/// it started, and what it adopted as a child subreaper (or as the first
/// process of a process namespace). Linux only; empty elsewhere.
std::vector<int> children_of_this_program();

/// The children of this program's main thread alone, which is where the
/// kernel hands an orphan: fewer files to read than
/// `children_of_this_program`, for what runs after every run of a tool.
std::vector<int> children_of_main_thread();

}  // namespace golden_live
