# The Windows build, cross-compiled with MinGW-w64 and tested under Wine. SQLite, ICU and
# libsodium have no Windows builds here, so it holds only what needs none of them: the secrets
# vocabulary, the debug quoting, the Windows credential store and its tests.

# {fmt} (header-only) and tl::expected are plain headers, so the host's copies serve the cross
# compiler. Only their two folders are staged into the build tree: the host's /usr/include as a
# whole must stay off the cross compiler's path, or host system headers would shadow MinGW's.
set(TOVARIX_HOST_INCLUDE_DIR /usr/include CACHE PATH
    "Where the host's {fmt} and tl::expected headers are (Debian: libfmt-dev, libexpected-dev)")
set(host_headers ${CMAKE_BINARY_DIR}/host-headers)
foreach(header_folder fmt tl)
  if(NOT EXISTS ${TOVARIX_HOST_INCLUDE_DIR}/${header_folder})
    message(FATAL_ERROR "${TOVARIX_HOST_INCLUDE_DIR}/${header_folder} is missing: "
                        "run scripts/install-deps.sh")
  endif()
  file(MAKE_DIRECTORY ${host_headers})
  file(CREATE_LINK ${TOVARIX_HOST_INCLUDE_DIR}/${header_folder} ${host_headers}/${header_folder}
       SYMBOLIC)
endforeach()

add_library(fmt::fmt INTERFACE IMPORTED)
set_target_properties(fmt::fmt PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${host_headers}
  INTERFACE_COMPILE_DEFINITIONS FMT_HEADER_ONLY)
add_library(tl::expected INTERFACE IMPORTED)
set_target_properties(tl::expected PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${host_headers})

if(NOT TOVARIX_BUILD_TESTS)
  return()
endif()

# GoogleTest from the sources that Debian's googletest package installs, built by the cross
# compiler like everything else here.
set(TOVARIX_GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest's sources")
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${TOVARIX_GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest
                 EXCLUDE_FROM_ALL SYSTEM)

if(NOT CMAKE_CROSSCOMPILING)
  return()
endif()

# Wine runs the tests, through a wrapper that gives every run the build tree's own prefix, no
# debug channels and no display (console programs need none). ctest and test discovery use it
# as the emulator; a person can run a test program by hand with it too.
find_program(TOVARIX_WINE NAMES wine64 wine PATHS /usr/lib/wine REQUIRED)
find_program(TOVARIX_WINESERVER NAMES wineserver64 wineserver PATHS /usr/lib/wine REQUIRED)
set(TOVARIX_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
set(wine_run ${CMAKE_BINARY_DIR}/wine-run)
file(CONFIGURE OUTPUT ${wine_run} @ONLY CONTENT [[#!/bin/sh
# Runs a Windows program of this build under Wine, in the build tree's own prefix, headless.
export WINEPREFIX='@TOVARIX_WINE_PREFIX@'
export WINEDEBUG=-all
# No .NET or HTML engine: nothing here needs them, and Wine would try to install them.
export WINEDLLOVERRIDES='mscoree,mshtml='
unset DISPLAY WAYLAND_DISPLAY
exec '@TOVARIX_WINE@' "$@"
]])
file(CHMOD ${wine_run} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
     GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${wine_run})

# Wine creates a missing prefix on first use, and test programs that ctest starts side by side
# would race to do it, so the build makes it first. Waiting for the wine server to end makes
# sure the prefix is complete on disk before the stamp says so.
set(wine_prefix_stamp ${CMAKE_BINARY_DIR}/wine-prefix.stamp)
add_custom_command(
  OUTPUT ${wine_prefix_stamp}
  COMMAND ${wine_run} wineboot --init
  COMMAND ${CMAKE_COMMAND} -E env WINEPREFIX=${TOVARIX_WINE_PREFIX} ${TOVARIX_WINESERVER} -w
  COMMAND ${CMAKE_COMMAND} -E touch ${wine_prefix_stamp}
  COMMENT "Creating the Wine prefix"
  VERBATIM)
add_custom_target(tovarix_wine_prefix ALL DEPENDS ${wine_prefix_stamp})
