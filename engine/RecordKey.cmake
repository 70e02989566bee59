# Keys from records, included by engine/CMakeLists.txt. Key patterns are matched by RE2, whose time
# stays linear in the record whatever the pattern; the Windows cross-build has no RE2, and there
# the pattern kind is compiled out (it reports that it is not available).
target_sources(twinlex_engine PRIVATE ${CMAKE_CURRENT_LIST_DIR}/RecordKey.cpp ${CMAKE_CURRENT_LIST_DIR}/RecordKey.h)
if(NOT CMAKE_CROSSCOMPILING)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(RE2 REQUIRED IMPORTED_TARGET re2)
  target_link_libraries(twinlex_engine PRIVATE PkgConfig::RE2)
  set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/RecordKey.cpp
    PROPERTIES COMPILE_DEFINITIONS TWINLEX_RE2=1)
endif()
