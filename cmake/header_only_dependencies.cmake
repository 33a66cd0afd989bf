# nlohmann/json, CLI11, the Diff Template Library and toml++ for a cross build. All are
# header-only, so the build machine's copies serve any target; but they come
# through a folder of their own holding just those: the machine's whole include directory
# (which find_package would add) puts glibc's headers in front of the target
# C runtime's and breaks the build.
include_guard(GLOBAL)

set(GOLDEN_LIVE_HOST_INCLUDE_DIR "/usr/include" CACHE PATH
    "Build machine's folder holding nlohmann/json.hpp, CLI/CLI.hpp, dtl/dtl.hpp and toml++/toml.h (Debian: nlohmann-json3-dev, libcli11-dev, libdtl-dev, libtomlplusplus-dev)")

set(header_only_dir "${CMAKE_BINARY_DIR}/header-only")
file(MAKE_DIRECTORY "${header_only_dir}")
foreach(entry IN ITEMS "nlohmann|nlohmann/json.hpp" "CLI|CLI/CLI.hpp" "dtl|dtl/dtl.hpp"
                    "toml++|toml++/toml.h")
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 0 folder)
  list(GET entry 1 probe)
  if(NOT EXISTS "${GOLDEN_LIVE_HOST_INCLUDE_DIR}/${probe}")
    message(FATAL_ERROR "${GOLDEN_LIVE_HOST_INCLUDE_DIR}/${probe} is missing: "
                        "run scripts/install-deps.sh or set GOLDEN_LIVE_HOST_INCLUDE_DIR")
  endif()
  file(CREATE_LINK "${GOLDEN_LIVE_HOST_INCLUDE_DIR}/${folder}" "${header_only_dir}/${folder}"
       SYMBOLIC)
endforeach()

# Imported targets' folders are system include folders: their code gets none
# of the project's warnings.
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${header_only_dir}")
add_library(CLI11::CLI11 INTERFACE IMPORTED)
set_target_properties(CLI11::CLI11 PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${header_only_dir}")
add_library(dtl::dtl INTERFACE IMPORTED)
set_target_properties(dtl::dtl PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${header_only_dir}")
add_library(golden_live_tomlplusplus INTERFACE IMPORTED)
set_target_properties(golden_live_tomlplusplus PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${header_only_dir}"
  INTERFACE_COMPILE_DEFINITIONS "TOML_HEADER_ONLY=1;TOML_SHARED_LIB=0")
