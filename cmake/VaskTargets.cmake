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
