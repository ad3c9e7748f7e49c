# Installs the build into a temporary prefix and checks the tree: programs,
# desktop entries, icons, MIME types, the thumbnailer and man pages, and that
# the MIME database, the desktop entries and the thumbnailer say what a
# desktop needs.
#   -DBUILD_DIR=... -DSOURCE_DIR=... -DWORK_DIR=... -DWITH_VIEWER=0|1 -DWITH_EDITOR=0|1
file(REMOVE_RECURSE "${WORK_DIR}")
set(prefix "${WORK_DIR}/usr")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed:\n${out}")
endif()

set(expected
  bin/vask
  share/man/man1/vask.1.gz
  share/doc/vask/copyright
  share/doc/vask/changelog.gz
  share/doc/vask/README.md
  share/mime/packages/vask.xml
  share/thumbnailers/vask.thumbnailer
  share/icons/hicolor/scalable/apps/vaskview.svg
  share/icons/hicolor/scalable/apps/vaskmend.svg)
foreach(size 16 32 48 64 128 256)
  list(APPEND expected share/icons/hicolor/${size}x${size}/apps/vaskview.png
                       share/icons/hicolor/${size}x${size}/apps/vaskmend.png)
endforeach()
set(absent)
foreach(pair "vaskview;${WITH_VIEWER}" "vaskmend;${WITH_EDITOR}")
  list(GET pair 0 program)
  list(GET pair 1 built)
  set(files bin/${program} bin/${program}_sjis share/applications/${program}.desktop
            share/man/man1/${program}.1.gz share/man/man1/${program}_sjis.1.gz)
  if(built)
    list(APPEND expected ${files})
  else()
    list(APPEND absent ${files})
  endif()
endforeach()

if(PYTHON_MODULE)
  list(APPEND expected ${PYTHON_MODULE} lib/python3/dist-packages/vask.pyi)
endif()
set(problems "")
foreach(f ${expected})
  if(NOT EXISTS "${prefix}/${f}")
    string(APPEND problems "missing: ${f}\n")
  endif()
endforeach()
foreach(f ${absent})
  if(EXISTS "${prefix}/${f}")
    string(APPEND problems "installed without its program: ${f}\n")
  endif()
endforeach()
# The code-page builds share their program's page through a link beside it.
foreach(program vaskview vaskmend)
  set(link "${prefix}/share/man/man1/${program}_sjis.1.gz")
  set(target "")
  if(IS_SYMLINK "${link}")
    file(READ_SYMLINK "${link}" target)
  endif()
  if(EXISTS "${link}" AND NOT target STREQUAL "${program}.1.gz")
    string(APPEND problems "${program}_sjis.1.gz is not a link to ${program}.1.gz\n")
  endif()
endforeach()

foreach(f bin/vask bin/vaskview bin/vaskmend)
  if(EXISTS "${prefix}/${f}" AND NOT IS_DIRECTORY "${prefix}/${f}")
    file(GET_RUNTIME_DEPENDENCIES EXECUTABLES "${prefix}/${f}" RESOLVED_DEPENDENCIES_VAR deps
         UNRESOLVED_DEPENDENCIES_VAR unresolved)
    if(f STREQUAL "bin/vask" AND deps MATCHES "Qt6")
      string(APPEND problems "vask links Qt: ${deps}\n")
    endif()
  endif()
endforeach()

# A file manager starts Vaskview with the file's absolute path.
if(WITH_VIEWER)
  file(READ "${prefix}/share/applications/vaskview.desktop" entry)
  foreach(line "Exec=vaskview --open %f" "Icon=vaskview" "MimeType=image/x-vask-spr;image/x-vask-gra;image/x-vask-eft;")
    string(FIND "${entry}" "\n${line}\n" at)
    if(at EQUAL -1)
      string(APPEND problems "vaskview.desktop lacks ${line}\n")
    endif()
  endforeach()
endif()

# A file manager runs the thumbnailer's command with %i the file, %o the PNG
# to write and %s the size it wants; the installed vask must answer it.
set(thumbnailer "${prefix}/share/thumbnailers/vask.thumbnailer")
if(EXISTS "${thumbnailer}")
  file(READ "${thumbnailer}" entry)
  foreach(line "[Thumbnailer Entry]" "TryExec=vask" "Exec=vask thumbnail %i %o --size %s"
               "MimeType=image/x-vask-spr;image/x-vask-gra;image/x-vask-eft;")
    string(FIND "\n${entry}" "\n${line}\n" at)
    if(at EQUAL -1)
      string(APPEND problems "vask.thumbnailer lacks ${line}\n")
    endif()
  endforeach()
  string(REGEX MATCH "\nExec=vask ([^\n]*)" exec "\n${entry}")
  set(exec "${CMAKE_MATCH_1}")
  separate_arguments(exec UNIX_COMMAND "${exec}")
  foreach(sample slime.spr hero.gra spark.eft)
    set(png "${WORK_DIR}/${sample}.png")
    set(command ${exec})
    list(TRANSFORM command REPLACE "^%i$" "${SOURCE_DIR}/samples/${sample}")
    list(TRANSFORM command REPLACE "^%o$" "${png}")
    list(TRANSFORM command REPLACE "^%s$" "128")
    execute_process(COMMAND "${prefix}/bin/vask" ${command} RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
    set(head "")
    if(EXISTS "${png}")
      file(READ "${png}" head LIMIT 16 HEX)
    endif()
    if(NOT rc EQUAL 0 OR NOT head STREQUAL "89504e470d0a1a0a0000000d49484452")
      string(APPEND problems "the thumbnailer's command made no PNG of ${sample} (exit ${rc}): ${err}\n")
    endif()
  endforeach()
endif()

find_program(validate desktop-file-validate)
file(GLOB entries "${prefix}/share/applications/*.desktop")
if(validate AND entries)
  execute_process(COMMAND "${validate}" ${entries} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    string(APPEND problems "desktop-file-validate: ${out}\n")
  endif()
endif()

# The MIME package must compile, with the globs and the signature it claims.
find_program(update_mime update-mime-database)
if(update_mime)
  execute_process(COMMAND "${update_mime}" "${prefix}/share/mime" RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    string(APPEND problems "update-mime-database failed: ${err}\n")
  else()
    file(READ "${prefix}/share/mime/globs2" globs)
    foreach(kind spr gra eft)
      string(FIND "${globs}" "60:image/x-vask-${kind}:*.${kind}" at)
      if(at EQUAL -1)
        string(APPEND problems "globs2 lacks *.${kind}\n")
      endif()
    endforeach()
    file(READ "${prefix}/share/mime/magic" magic HEX)
    # Each signature entry: ">0=", the length 4 in two bytes, then 00 00 01 01.
    string(REGEX MATCHALL "3e303d000400000101" hits "${magic}")
    list(LENGTH hits n)
    if(NOT n EQUAL 2)
      string(APPEND problems "magic holds ${n} entries for 00 00 01 01, not 2 (spr and gra)\n")
    endif()
  endif()
endif()

# The module as the system's Python finds it once installed, away from the
# source and build folders: it opens and draws a sample.
if(PYTHON_MODULE AND EXISTS "${prefix}/${PYTHON_MODULE}")
  get_filename_component(site "${prefix}/${PYTHON_MODULE}" DIRECTORY)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env PYTHONPATH=${site} PYTHONNOUSERSITE=1 ${PYTHON} -c
                          "import vask; c = vask.open('${SOURCE_DIR}/samples/hero.gra'); print(vask.__file__, c.render(0).shape)"
                  WORKING_DIRECTORY "${WORK_DIR}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0 OR NOT out MATCHES "^${site}/vask[^ ]* \\(80, 64, 3\\)")
    string(APPEND problems "the installed module does not work:\n${out}\n")
  endif()
endif()
if(problems)
  message(FATAL_ERROR "the installed tree under ${prefix}:\n${problems}")
endif()
message(STATUS "installed tree complete under ${prefix}")
