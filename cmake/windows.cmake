# SPDX-License-Identifier: Apache-2.0
# The Windows build: what Debian ships for mingw-w64 and what it does not.
# Libraries without a Windows build in Debian (libsodium, libpq, Qt) stay
# out; their features say so where a user asks for them (docs/windows.md).
if(QV_BUILD_LINUX_BACKEND)
  message(FATAL_ERROR "QV_BUILD_LINUX_BACKEND must be OFF for Windows (cmake --preset windows)")
endif()
if(QV_BUILD_GUI)
  # Only with a Qt built for Windows, named by CMAKE_PREFIX_PATH; Debian has none.
  message(STATUS "Windows build with the window: Qt is taken from CMAKE_PREFIX_PATH")
endif()

# Wide-character Windows API, no min/max macros, Windows 10 and later; the
# C99 printf family (%zu, %lld) instead of the old C runtime's.
add_compile_definitions(UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN _WIN32_WINNT=0x0A00
                        _POSIX_THREAD_SAFE_FUNCTIONS __USE_MINGW_ANSI_STDIO=1)

# nlohmann-json is header-only: Debian's headers serve as they are, but not
# through its CMake package, which would put the host's /usr/include first.
set(QV_JSON_DIR ${CMAKE_BINARY_DIR}/nlohmann_json)
file(MAKE_DIRECTORY ${QV_JSON_DIR}/include)
file(CREATE_LINK /usr/include/nlohmann ${QV_JSON_DIR}/include/nlohmann SYMBOLIC)
file(WRITE ${QV_JSON_DIR}/nlohmann_jsonConfig.cmake
     "if(NOT TARGET nlohmann_json::nlohmann_json)\n"
     "  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)\n"
     "  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES\n"
     "    INTERFACE_INCLUDE_DIRECTORIES ${QV_JSON_DIR}/include)\n"
     "endif()\n")
file(WRITE ${QV_JSON_DIR}/nlohmann_jsonConfigVersion.cmake
     "set(PACKAGE_VERSION 3)\nset(PACKAGE_VERSION_COMPATIBLE TRUE)\n")
set(nlohmann_json_DIR ${QV_JSON_DIR} CACHE PATH "nlohmann-json for the Windows build" FORCE)

# pkg-config would name the host's folders: no module is taken from it.
function(pkg_check_modules prefix)
  message(FATAL_ERROR "${ARGN}: no Windows build of it here (docs/windows.md)")
endfunction()

# GoogleTest from Debian's sources (libgtest-dev ships them).
if(QV_BUILD_TESTS)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  foreach(lib gtest gtest_main gmock gmock_main)
    if(NOT TARGET GTest::${lib})
      add_library(GTest::${lib} ALIAS ${lib})
    endif()
  endforeach()
endif()
