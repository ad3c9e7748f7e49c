# Compiles go through ccache where it is installed, so a build folder made
# again, or another build with the same flags, takes its objects from the
# cache instead of the compiler (scripts/test hashes the paths inside the
# tree relative to it, so a fresh clone finds the objects of an earlier one).
# A launcher given on the command line is kept; VASK_CCACHE=OFF compiles
# without.
option(VASK_CCACHE "Compile through ccache when it is installed" ON)
if(VASK_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  find_program(VASK_CCACHE_PROGRAM ccache)
  if(VASK_CCACHE_PROGRAM)
    set(CMAKE_C_COMPILER_LAUNCHER ${VASK_CCACHE_PROGRAM})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${VASK_CCACHE_PROGRAM})
  endif()
endif()
