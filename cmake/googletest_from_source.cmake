# GoogleTest for a cross build, compiled with the target's compiler from the
# sources Debian's googletest package ships: the machine's own libgtest is
# built for the machine. Gives the targets find_package(GTest) gives,
# GTest::gtest and GTest::gtest_main. Only the test programs that link them
# build them (EXCLUDE_FROM_ALL), and no warnings of the project's own apply.
include_guard(GLOBAL)

set(GOLDEN_LIVE_GOOGLETEST_SOURCE_DIR "/usr/src/googletest" CACHE PATH
    "GoogleTest's sources (the folder that holds googletest/), built for a cross build (Debian: googletest)")
set(gtest_sources "${GOLDEN_LIVE_GOOGLETEST_SOURCE_DIR}/googletest")
if(NOT EXISTS "${gtest_sources}/CMakeLists.txt")
  message(FATAL_ERROR "${gtest_sources}/CMakeLists.txt is missing: "
                      "run scripts/install-deps.sh googletest or set GOLDEN_LIVE_GOOGLETEST_SOURCE_DIR")
endif()
# googletest/ takes its version from the distribution's top folder, which
# would also build GoogleMock: only the version is read from there.
file(STRINGS "${GOLDEN_LIVE_GOOGLETEST_SOURCE_DIR}/CMakeLists.txt" version_line
     REGEX "^set\\(GOOGLETEST_VERSION [0-9.]+\\)")
if(NOT version_line MATCHES "GOOGLETEST_VERSION ([0-9.]+)")
  message(FATAL_ERROR "no GOOGLETEST_VERSION in ${GOLDEN_LIVE_GOOGLETEST_SOURCE_DIR}/CMakeLists.txt")
endif()
set(GOOGLETEST_VERSION "${CMAKE_MATCH_1}")
set(INSTALL_GTEST OFF)
add_subdirectory("${gtest_sources}" "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)
# GoogleTest names its targets so itself since 1.11; older sources do not.
foreach(target gtest gtest_main)
  if(NOT TARGET GTest::${target})
    add_library(GTest::${target} ALIAS ${target})
  endif()
endforeach()
