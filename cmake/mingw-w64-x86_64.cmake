# Cross-building the Windows programs with Debian's mingw-w64 (the -posix
# flavour: std::thread and std::mutex over winpthreads).
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VASK_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VASK_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VASK_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VASK_MINGW_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${VASK_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every program stands alone: the C and C++ runtimes and winpthreads are
# linked in, so nothing but Windows' own DLLs is imported.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# The 64-bit Windows ABI aligns the stack to 16 bytes only, and GCC does not
# realign it for 32- and 64-byte vector spills: the assembler makes every
# aligned vector move an unaligned one, which is as fast on aligned data.
set(CMAKE_C_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")
set(CMAKE_CXX_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")

# Tests run under Wine.
find_program(VASK_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(VASK_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VASK_WINE})
endif()
