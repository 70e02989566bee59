# Cross-build for 64-bit Windows with Debian's mingw-w64 (the posix-threads variant, for
# std::thread), run under wine:
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake \
#     -DTWINLEX_BUILD_UI=OFF -DTWINLEX_BUILD_BENCH=OFF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TWINLEX_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TWINLEX_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TWINLEX_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TWINLEX_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TWINLEX_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One .exe with no runtime DLLs beside it: wine and a user's machine find nothing to load.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# ctest, gtest_discover_tests and add_test run the programs through wine.
find_program(TWINLEX_WINE NAMES wine wine64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${TWINLEX_WINE})
