# twinlex_add_test(NAME <name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>]
#                  [ENVIRONMENT <VAR=value...>])
# One GoogleTest executable, registered with ctest test by test.
include_guard(GLOBAL)

function(twinlex_add_test)
  cmake_parse_arguments(arg "" "NAME" "SOURCES;LIBS;LABELS;ENVIRONMENT" ${ARGN})
  find_package(GTest REQUIRED)
  include(GoogleTest)
  add_executable(${arg_NAME} ${arg_SOURCES})
  target_link_libraries(${arg_NAME} PRIVATE twinlex_options ${arg_LIBS} GTest::gtest GTest::gmock)
  if(NOT "GTest::gtest_main" IN_LIST arg_LIBS AND NOT "twinlex_qtest_main" IN_LIST arg_LIBS)
    target_link_libraries(${arg_NAME} PRIVATE GTest::gtest_main)
  endif()
  gtest_discover_tests(${arg_NAME}
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${arg_LABELS}" ENVIRONMENT "${arg_ENVIRONMENT}")
endfunction()
