# Every program exists twice: the UTF-16 build and the code-page 932 build.
# vask_dual_library(NAME SOURCES ... [LINK ...]) makes NAME_u16 and NAME_sjis;
# the code-page flavour turns every narrow literal into CP932 at compile time,
# and passes that on to whatever links it, so tests and programs see the same
# text type as the library they use.
# The libraries a flavoured target links: ours in the same flavour, anything
# with :: (or a linker flag) as it is.
function(vask_flavoured_deps out flavour)
  set(deps)
  foreach(d ${ARGN})
    if(d MATCHES "::" OR d MATCHES "^-")
      list(APPEND deps ${d})
    else()
      list(APPEND deps ${d}_${flavour})
    endif()
  endforeach()
  set(${out} ${deps} PARENT_SCOPE)
endfunction()

function(vask_dual_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINK;INCLUDE" ${ARGN})
  foreach(flavour u16 sjis)
    set(t ${name}_${flavour})
    add_library(${t} STATIC ${ARG_SOURCES})
    target_include_directories(${t} PUBLIC ${PROJECT_SOURCE_DIR} ${ARG_INCLUDE})
    vask_flavoured_deps(deps ${flavour} ${ARG_LINK})
    target_link_libraries(${t} PUBLIC ${deps})
    if(flavour STREQUAL "sjis")
      target_compile_definitions(${t} PUBLIC VASK_CODEPAGE_BUILD=1)
      target_compile_options(${t} PUBLIC -fexec-charset=CP932)
    endif()
  endforeach()
endfunction()

# vask_desktop_programs(NAME LIBRARY lib RESOURCES app/NAME.rc DESCRIPTION text)
# makes the desktop program NAME and NAME_sjis from the entry in app/, each
# linking lib and the shell in its own text build: app/main.cpp on Qt or, in
# the Windows build, app/main_win32.cpp with the resource script, manifest and
# version information (DESCRIPTION) on the Win32 shell (the UTF-16 program
# enters at wWinMain, hence -municode).
function(vask_desktop_programs name)
  cmake_parse_arguments(ARG "" "LIBRARY;RESOURCES;DESCRIPTION" "" ${ARGN})
  if(NOT VASK_BUILD_GUI)
    return()
  endif()
  if(TARGET vask_qt_u16)
    set(shell vask_qt)
    set(options)
    set(sources app/main.cpp)
  elseif(TARGET vask_win32_u16)
    set(shell vask_win32)
    set(options WIN32)
    set(sources app/main_win32.cpp)
  else()
    return()
  endif()
  add_executable(${name} ${options} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARY}_u16 ${shell}_u16)
  add_executable(${name}_sjis ${options} ${sources})
  target_link_libraries(${name}_sjis PRIVATE ${ARG_LIBRARY}_sjis ${shell}_sjis)
  if(shell STREQUAL "vask_win32")
    target_link_options(${name} PRIVATE -municode)
    vask_windows_program_resources(${name} SCRIPT ${ARG_RESOURCES} DESCRIPTION "${ARG_DESCRIPTION}")
    vask_windows_program_resources(${name}_sjis SCRIPT ${ARG_RESOURCES}
                                   DESCRIPTION "${ARG_DESCRIPTION} (code page 932, for Japanese Windows)")
  endif()
endfunction()
