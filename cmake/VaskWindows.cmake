# The Windows build (cmake/mingw-w64-x86_64.cmake): Windows' headers without
# their min/max macros, and GoogleTest built from Debian's sources with the
# cross compiler, since there is no Windows package of it to find.
add_compile_definitions(NOMINMAX WIN32_LEAN_AND_MEAN _WIN32_WINNT=0x0601)

if(VASK_BUILD_TESTS)
  set(VASK_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources (Debian package googletest)")
  if(NOT EXISTS ${VASK_GTEST_SOURCE}/CMakeLists.txt)
    message(FATAL_ERROR "GoogleTest's sources are not in ${VASK_GTEST_SOURCE} (apt-get install googletest)")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_SHARED_LIBS OFF CACHE BOOL "" FORCE)
  add_subdirectory(${VASK_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  foreach(lib gtest gtest_main gmock gmock_main)
    # Theirs to warn about, not ours.
    target_compile_options(${lib} PRIVATE -w)
  endforeach()
endif()

# A program's resource script compiled into an object to link: UTF-8 text
# (code page 65001), its icon beside it.
function(vask_windows_resources out script)
  get_filename_component(name ${script} NAME_WE)
  set(object ${CMAKE_CURRENT_BINARY_DIR}/${name}_resources.o)
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR}/${script} DIRECTORY)
  file(GLOB icons ${folder}/*.ico)
  add_custom_command(
    OUTPUT ${object}
    COMMAND ${CMAKE_RC_COMPILER} -c 65001 -I ${folder} -O coff -i ${CMAKE_CURRENT_SOURCE_DIR}/${script} -o ${object}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${script} ${icons}
    COMMENT "Compiling the resources of ${name}"
    VERBATIM)
  set(${out} ${object} PARENT_SCOPE)
endfunction()
