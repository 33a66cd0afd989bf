# `cmake --install` puts golden_live in bin/ and a CMake package beside it,
# so that another project's find_package(golden_live) gives the imported
# target golden_live::golden_live and golden_live_add_tests().
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(GOLDEN_LIVE_CMAKE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/golden_live")

install(TARGETS golden_live EXPORT golden_live_targets RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(EXPORT golden_live_targets NAMESPACE golden_live::
        FILE golden_live-targets.cmake DESTINATION "${GOLDEN_LIVE_CMAKE_DIR}")

configure_package_config_file("${CMAKE_CURRENT_LIST_DIR}/golden_live-config.cmake.in"
  "${PROJECT_BINARY_DIR}/golden_live-config.cmake"
  INSTALL_DESTINATION "${GOLDEN_LIVE_CMAKE_DIR}")
write_basic_package_version_file("${PROJECT_BINARY_DIR}/golden_live-config-version.cmake"
  COMPATIBILITY SameMajorVersion)
install(FILES
  "${PROJECT_BINARY_DIR}/golden_live-config.cmake"
  "${PROJECT_BINARY_DIR}/golden_live-config-version.cmake"
  "${CMAKE_CURRENT_LIST_DIR}/GoldenLiveTests.cmake"
  "${CMAKE_CURRENT_LIST_DIR}/GoldenLiveAddTests.cmake"
  "${CMAKE_CURRENT_LIST_DIR}/GoldenLiveRunCase.cmake"
  DESTINATION "${GOLDEN_LIVE_CMAKE_DIR}")
