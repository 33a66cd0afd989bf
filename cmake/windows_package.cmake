# make windows-package: the Windows build as a zip (CPack's ZIP generator)
# that runs from wherever it is unpacked: bin/golden_live.exe, the stand-in
# bin/vesk.exe, the CMake package in lib/cmake/golden_live (install.cmake)
# and README-windows.txt. Both programs are linked statically
# (mingw-w64.cmake), so the zip needs nothing else.
if(GOLDEN_LIVE_STANDIN)
  install(TARGETS golden_live_vesk RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
endif()
install(FILES "${CMAKE_CURRENT_LIST_DIR}/README-windows.txt" DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME golden_live)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_FILE_NAME "golden_live-${PROJECT_VERSION}-windows-x86_64")
set(CPACK_PACKAGE_DIRECTORY "${PROJECT_BINARY_DIR}/package")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
include(CPack)
