# The warnings for the project's own code, in one place: the main build, the
# Windows cross build (the same CMakeLists.txt) and bench/ include this file
# and link `golden_live_warnings` PRIVATE into every target of their own.
# GOLDEN_LIVE_WERROR (CI turns it on) makes them errors.
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/platform.cmake)

option(GOLDEN_LIVE_WERROR "Treat compiler warnings as errors (CI turns this on)" OFF)

add_library(golden_live_warnings INTERFACE)
# Every target of the project's own links this one, so the platform's
# settings come along from here (cmake/platform.cmake).
target_link_libraries(golden_live_warnings INTERFACE golden_live_platform)
if(MSVC)
  target_compile_options(golden_live_warnings INTERFACE /W4 $<$<BOOL:${GOLDEN_LIVE_WERROR}>:/WX>)
else()
  target_compile_options(golden_live_warnings INTERFACE
    -Wall -Wextra -Wpedantic          # the usual set
    -Wshadow                          # a shadowed name in a case hides a fixture
    -Wnon-virtual-dtor                # harness interfaces are used through pointers
    $<$<BOOL:${GOLDEN_LIVE_WERROR}>:-Werror>)
endif()
