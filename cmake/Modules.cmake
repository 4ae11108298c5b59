# quizmap_module(NAME [DIR folder] DEPS dep1 dep2 ...)
#
# Every folder under src/ is one static library named quizmap_<NAME>, built
# from all the .cpp files of that folder (and its subfolders); DIR names the
# folder when it differs from NAME. A folder that
# holds no sources yet produces an interface library, so later modules can
# already name it as a dependency.
function(quizmap_module NAME)
  cmake_parse_arguments(M "" "DIR" "DEPS;PUBLIC_LIBS" ${ARGN})
  if(NOT M_DIR)
    set(M_DIR ${NAME})
  endif()
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${M_DIR}/*.cpp")
  set(_target quizmap_${NAME})
  set(_deps)
  foreach(d IN LISTS M_DEPS)
    list(APPEND _deps quizmap_${d})
  endforeach()
  if(_srcs)
    add_library(${_target} STATIC ${_srcs})
    target_include_directories(${_target} PUBLIC "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(${_target} PUBLIC ${_deps} ${M_PUBLIC_LIBS} PRIVATE quizmap_options)
    target_compile_definitions(${_target} PRIVATE QUIZMAP_ASSETS_DIR="${QUIZMAP_ASSETS_DIR}")
  else()
    add_library(${_target} INTERFACE)
    target_include_directories(${_target} INTERFACE "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(${_target} INTERFACE ${_deps} ${M_PUBLIC_LIBS})
  endif()
endfunction()

# quizmap_tests(NAME LIBS lib1 ...)
#
# One GoogleTest executable per folder of tests/, built from every .cpp there.
function(quizmap_tests NAME)
  cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${NAME}/*.cpp")
  if(NOT _srcs)
    return()
  endif()
  set(_target test_${NAME})
  add_executable(${_target} ${_srcs})
  target_link_libraries(${_target} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock quizmap_options)
  target_include_directories(${_target} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")
  target_compile_definitions(${_target} PRIVATE
    QUIZMAP_ASSETS_DIR="${QUIZMAP_ASSETS_DIR}"
    QUIZMAP_BINARY_DIR="${PROJECT_BINARY_DIR}")
  include(GoogleTest)
  gtest_discover_tests(${_target} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()
