# How the build spends less time compiling and linking. Included by the top
# CMakeLists.txt before any target; cmake/Modules.cmake and the folders'
# CMakeLists.txt call the functions below.
#
#   QUIZMAP_PCH    precompiled headers: every target reuses one of a few
#                  shared precompiled headers (the heavy library headers:
#                  the standard library, nlohmann/json, GoogleTest and
#                  GoogleMock for tests, Asio and Beast where a target
#                  needs them), built once per build folder.
#   QUIZMAP_UNITY  unity builds: a target's sources are compiled in batches
#                  of QUIZMAP_UNITY_BATCH files per compiler run.
#   QUIZMAP_LIGHT  lighter code generation for test builds: -Og
#                  (QUIZMAP_LIGHT_OPT) instead of -O2 and line tables (-g1)
#                  instead of full debug information; stack traces still
#                  name files and lines. -Og compiles in about two thirds
#                  of the time of -O1 and runs the tests as fast; benchmark
#                  figures to compare come from FAST=OFF (-O2).
#   lld            links every program when the compiler accepts
#                  -fuse-ld=lld.
#
# make test turns all of them on; a build configured by hand gets PCH and
# lld (they change nothing but time) and keeps one object per source file.
option(QUIZMAP_PCH   "Precompiled headers shared between targets"          ON)
option(QUIZMAP_UNITY "Unity builds (sources compiled in batches)"         OFF)
option(QUIZMAP_LIGHT "Lighter optimisation and debug information (tests)" OFF)
set(QUIZMAP_UNITY_BATCH 8 CACHE STRING "Sources per unity batch")

if(QUIZMAP_UNITY)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE ${QUIZMAP_UNITY_BATCH})
endif()

set(QUIZMAP_LIGHT_OPT "-Og" CACHE STRING "Optimisation of the lighter code generation")
if(QUIZMAP_LIGHT)
  string(REPLACE "-O2" "${QUIZMAP_LIGHT_OPT}" CMAKE_CXX_FLAGS_RELWITHDEBINFO "${CMAKE_CXX_FLAGS_RELWITHDEBINFO}")
  string(REGEX REPLACE "(^| )-g( |$)" "\\1-g1\\2" CMAKE_CXX_FLAGS_RELWITHDEBINFO "${CMAKE_CXX_FLAGS_RELWITHDEBINFO}")
  string(REGEX REPLACE "(^| )-g( |$)" "\\1-g1\\2" CMAKE_CXX_FLAGS_DEBUG "${CMAKE_CXX_FLAGS_DEBUG}")
endif()

include(CheckLinkerFlag)
check_linker_flag(CXX "-fuse-ld=lld" QUIZMAP_HAVE_LLD)
if(QUIZMAP_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# GCC 12 reports its flow-based warnings inside the standard headers when
# they come from a precompiled header, where it keeps quiet about them
# otherwise: -Warray-bounds, -Wstringop-overflow and -Wstringop-overread on
# copies of std::string (known false positives of GCC 12) are off there, and
# the related ones stay warnings but do not fail a -Werror build. The
# sanitizer build checks bounds at run time.
if(QUIZMAP_PCH AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  if(CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(quizmap_options INTERFACE -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread)
  endif()
  target_compile_options(quizmap_options INTERFACE
    -Wno-error=array-bounds -Wno-error=stringop-overflow -Wno-error=stringop-overread -Wno-error=restrict)
endif()

# ccache hashes a precompiled header like any other input; the sloppiness
# lets it cache the objects compiled with one. Paths under the source root
# count relative to the compiler's folder, and that folder is not part of
# the hash: the same source compiled with the same flags in two build
# folders of one tree (the plain and the sanitizer build's test code) is
# compiled once.
if(QUIZMAP_CCACHE AND CMAKE_CXX_COMPILER_LAUNCHER STREQUAL QUIZMAP_CCACHE)
  set(CMAKE_CXX_COMPILER_LAUNCHER "${CMAKE_COMMAND};-E;env;CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime;CCACHE_BASEDIR=${CMAKE_SOURCE_DIR};CCACHE_NOHASHDIR=1;${QUIZMAP_CCACHE}")
endif()

# The shared precompiled headers. Each is made by a small object library of
# its own; a target reuses it (REUSE_FROM), which needs the same compile
# flags, so the producers link what their users link for flags:
# quizmap_options, and GoogleTest for the tests' header.
set(_quizmap_pch_std
  <algorithm> <array> <chrono> <cstdint> <filesystem> <fstream> <functional> <map> <memory>
  <optional> <sstream> <string> <string_view> <unordered_map> <utility> <variant> <vector>)
set(QUIZMAP_PCH_HEADERS_base ${_quizmap_pch_std} <nlohmann/json.hpp>)
# What SyncEngine.h brings to everything that uses the cloud client.
set(QUIZMAP_PCH_HEADERS_asio ${QUIZMAP_PCH_HEADERS_base} <boost/asio/io_context.hpp> <boost/asio/steady_timer.hpp>)
# The service and the client library themselves.
set(QUIZMAP_PCH_HEADERS_net ${QUIZMAP_PCH_HEADERS_asio}
  <boost/asio/ip/tcp.hpp> <boost/asio/post.hpp> <boost/beast/core.hpp> <boost/beast/http.hpp>
  <boost/beast/websocket.hpp>)
set(QUIZMAP_PCH_HEADERS_tests ${QUIZMAP_PCH_HEADERS_asio} <gtest/gtest.h> <gmock/gmock.h>)

# quizmap_use_pch(TARGET KIND): TARGET compiles with the shared header KIND
# (base, asio, net or tests); the producer is made on first use.
function(quizmap_use_pch TARGET KIND)
  # The Asio headers of the larger kinds declare functions that are
  # compiled once, in quizmap_cloudnet (src/cloud/net).
  if(NOT KIND STREQUAL "base")
    target_link_libraries(${TARGET} PRIVATE quizmap_cloudnet)
  endif()
  if(NOT QUIZMAP_PCH)
    return()
  endif()
  set(_producer quizmap_pch_${KIND})
  if(NOT TARGET ${_producer})
    set(_src "${PROJECT_BINARY_DIR}/pch/${KIND}.cpp")
    file(WRITE "${_src}.in" "// The producer of the shared precompiled header '${KIND}' (cmake/BuildSpeed.cmake).\n")
    configure_file("${_src}.in" "${_src}" COPYONLY)
    add_library(${_producer} OBJECT "${_src}")
    set_target_properties(${_producer} PROPERTIES UNITY_BUILD OFF)
    target_link_libraries(${_producer} PRIVATE quizmap_options nlohmann_json::nlohmann_json)
    if(KIND STREQUAL "tests")
      target_link_libraries(${_producer} PRIVATE GTest::gtest GTest::gmock)
      set_property(TARGET ${_producer} PROPERTY QUIZMAP_TEST_CODE ON)
    endif()
    if(NOT KIND STREQUAL "base")
      target_link_libraries(${_producer} PRIVATE Boost::headers)
    endif()
    target_precompile_headers(${_producer} PRIVATE ${QUIZMAP_PCH_HEADERS_${KIND}})
  endif()
  target_precompile_headers(${TARGET} REUSE_FROM ${_producer})
endfunction()
