# What the platform's headers need from every source of the project's own,
# set once: golden_live_warnings (cmake/warnings.cmake) links this target,
# and every target links golden_live_warnings PRIVATE, so none repeats it.
include_guard(GLOBAL)

add_library(golden_live_platform INTERFACE)
# <windows.h>: WIN32_LEAN_AND_MEAN leaves out the parts of the API the
# project never uses (OLE, RPC, sockets, the shell), which also keeps their
# macros from clashing with its names; NOMINMAX keeps the min and max macros
# from breaking std::min, std::max and numeric_limits<T>::max().
if(WIN32)
  target_compile_definitions(golden_live_platform INTERFACE WIN32_LEAN_AND_MEAN NOMINMAX)
endif()
