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

# A Windows program's resources, compiled into one object that `target`
# links: its own script (menus, dialogs, strings, icon; UTF-8, code page
# 65001) or just an icon, and what every program of ours carries: the
# application manifest and the version information, whose numbers come from
# the project() line (packaging/windows/program.rc.in). A DLL (a MODULE
# target) gets the version information only: the manifest is its host's.
#   vask_windows_program_resources(target DESCRIPTION text [SCRIPT app/x.rc | ICON file.ico])
function(vask_windows_program_resources target)
  cmake_parse_arguments(ARG "" "DESCRIPTION;SCRIPT;ICON" "" ${ARGN})
  set(VASK_RC_NAME ${target})
  set(VASK_RC_DESCRIPTION ${ARG_DESCRIPTION})
  set(manifest ${PROJECT_SOURCE_DIR}/packaging/windows/program.manifest)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "MODULE_LIBRARY" OR type STREQUAL "SHARED_LIBRARY")
    set(VASK_RC_FILE ${target}.dll)
    set(VASK_RC_FILETYPE VFT_DLL)
    set(VASK_RC_MANIFEST_LINE "")
  else()
    set(VASK_RC_FILE ${target}.exe)
    set(VASK_RC_FILETYPE VFT_APP)
    set(VASK_RC_MANIFEST_LINE "CREATEPROCESS_MANIFEST_RESOURCE_ID RT_MANIFEST \"${manifest}\"")
  endif()
  set(depends ${manifest} ${PROJECT_SOURCE_DIR}/packaging/windows/program.rc.in)
  set(folder ${CMAKE_CURRENT_SOURCE_DIR})
  if(ARG_SCRIPT)
    get_filename_component(script ${ARG_SCRIPT} ABSOLUTE)
    get_filename_component(folder ${script} DIRECTORY)
    file(GLOB icons ${folder}/*.ico)
    set(VASK_RC_OWN "#include \"${script}\"")
    list(APPEND depends ${script} ${icons})
  elseif(ARG_ICON)
    get_filename_component(icon ${ARG_ICON} ABSOLUTE)
    set(VASK_RC_OWN "1 ICON \"${icon}\"")
    list(APPEND depends ${icon})
  endif()
  set(script_out ${CMAKE_CURRENT_BINARY_DIR}/${target}_program.rc)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/program.rc.in ${script_out} @ONLY)
  set(object ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.o)
  add_custom_command(
    OUTPUT ${object}
    COMMAND ${CMAKE_RC_COMPILER} -c 65001 -I ${folder} -O coff -i ${script_out} -o ${object}
    DEPENDS ${script_out} ${depends}
    COMMENT "Compiling the resources of ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${object})
endfunction()
