# quizmap_module(NAME [DIR folder] DEPS dep1 dep2 ... [PUBLIC_LIBS lib ...])
#
# Every folder under src/ is one static library named quizmap_<NAME>, built
# from all the .cpp files of that folder (and its subfolders); DIR names the
# folder when it differs from NAME. A folder that holds no sources yet
# produces an interface library, so later modules can already name it as a
# dependency.
#
# Include roots. A module does not see src/ whole: it compiles against a
# folder of its own, build/include-roots/<NAME>/, that holds links to its own
# folder and to the folders of the modules it depends on (directly or not),
# and nothing else. `#include "quiz/QuizController.h"` from a module below
# quiz therefore fails to compile at that line, which keeps the layering of
# src/CMakeLists.txt true. A module's root is public: whoever links the module
# sees what the module sees, which is never more than its own root.
function(quizmap_module NAME)
  cmake_parse_arguments(M "" "DIR" "DEPS;PUBLIC_LIBS" ${ARGN})
  if(NOT M_DIR)
    set(M_DIR ${NAME})
  endif()
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${M_DIR}/*.cpp")
  set(_target quizmap_${NAME})
  set(_deps)
  set(_folders ${M_DIR})
  foreach(d IN LISTS M_DEPS)
    if(NOT TARGET quizmap_${d})
      message(FATAL_ERROR "module ${NAME}: dependency ${d} must be declared before it")
    endif()
    list(APPEND _deps quizmap_${d})
    get_property(_dep_folders GLOBAL PROPERTY QUIZMAP_MODULE_FOLDERS_${d})
    list(APPEND _folders ${_dep_folders})
  endforeach()
  list(REMOVE_DUPLICATES _folders)
  set_property(GLOBAL PROPERTY QUIZMAP_MODULE_FOLDERS_${NAME} ${_folders})

  set(_root "${PROJECT_BINARY_DIR}/include-roots/${NAME}")
  file(REMOVE_RECURSE "${_root}")
  foreach(f IN LISTS _folders)
    get_filename_component(_parent "${_root}/${f}" DIRECTORY)
    file(MAKE_DIRECTORY "${_parent}")
    file(CREATE_LINK "${PROJECT_SOURCE_DIR}/src/${f}" "${_root}/${f}" SYMBOLIC)
  endforeach()

  if(_srcs)
    add_library(${_target} STATIC ${_srcs})
    target_include_directories(${_target} PUBLIC "${_root}")
    target_link_libraries(${_target} PUBLIC ${_deps} ${M_PUBLIC_LIBS} PRIVATE quizmap_options)
    # The shared precompiled header (cmake/BuildSpeed.cmake): Asio and Beast
    # for the service and the client library, Asio's context and timer for
    # what sees the client's headers, the standard library and JSON else.
    if(M_DIR MATCHES "^cloud/(server|client)$")
      quizmap_use_pch(${_target} net)
    elseif("cloud/client" IN_LIST _folders)
      quizmap_use_pch(${_target} asio)
    else()
      quizmap_use_pch(${_target} base)
    endif()
  else()
    add_library(${_target} INTERFACE)
    target_include_directories(${_target} INTERFACE "${_root}")
    target_link_libraries(${_target} INTERFACE ${_deps} ${M_PUBLIC_LIBS})
  endif()
endfunction()

# quizmap_tests(NAME LIBS lib1 ... [COST N])
#
# One GoogleTest executable per folder of tests/, built from every .cpp there.
# COST: the tests' weight for ctest's first run, when it has no timings yet
# (a fresh checkout): heavier tests start first, so the long end-to-end
# ones do not trail at the end of a parallel run.
function(quizmap_tests NAME)
  cmake_parse_arguments(T "" "COST" "LIBS" ${ARGN})
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${NAME}/*.cpp")
  if(NOT _srcs)
    return()
  endif()
  set(_target test_${NAME})
  add_executable(${_target} ${_srcs})
  set_property(TARGET ${_target} PROPERTY QUIZMAP_TEST_CODE ON)
  target_link_libraries(${_target} PRIVATE ${T_LIBS} quizmap_testsupport GTest::gtest GTest::gtest_main GTest::gmock quizmap_options)
  target_include_directories(${_target} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")
  quizmap_use_pch(${_target} tests)
  set_property(GLOBAL APPEND PROPERTY QUIZMAP_TEST_PROGRAMS ${_target})
  include(GoogleTest)
  if(NOT T_COST)
    set(T_COST 1)
  endif()
  gtest_discover_tests(${_target} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 COST ${T_COST})
endfunction()
