# twinlex_add_test(NAME <name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>]
#                  [ENVIRONMENT <VAR=value...>])
# One GoogleTest executable, registered with ctest test by test.
include_guard(GLOBAL)

# A cross-build has no GoogleTest for its target: it is built from Debian's sources.
macro(twinlex_find_gtest)
  if(CMAKE_CROSSCOMPILING)
    if(NOT TARGET gtest)
      set(TWINLEX_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources, for a cross-build")
      set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
      # Its own CMake names the targets GTest::gtest, GTest::gtest_main and GTest::gmock.
      add_subdirectory(${TWINLEX_GTEST_SOURCE} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    endif()
  else()
    find_package(GTest REQUIRED)
  endif()
endmacro()

function(twinlex_add_test)
  cmake_parse_arguments(arg "" "NAME" "SOURCES;LIBS;LABELS;ENVIRONMENT" ${ARGN})
  twinlex_find_gtest()
  include(GoogleTest)
  add_executable(${arg_NAME} ${arg_SOURCES})
  target_link_libraries(${arg_NAME} PRIVATE twinlex_options ${arg_LIBS} GTest::gtest GTest::gmock)
  if(NOT "GTest::gtest_main" IN_LIST arg_LIBS AND NOT "twinlex_qtest_main" IN_LIST arg_LIBS)
    target_link_libraries(${arg_NAME} PRIVATE GTest::gtest_main)
  endif()
  # Listed when ctest starts, not after each build: under wine a listing takes seconds.
  if(CMAKE_CROSSCOMPILING)
    set(discovery DISCOVERY_MODE PRE_TEST)
  endif()
  gtest_discover_tests(${arg_NAME}
    DISCOVERY_TIMEOUT 60 ${discovery}
    PROPERTIES LABELS "${arg_LABELS}" ENVIRONMENT "${arg_ENVIRONMENT}")
endfunction()
