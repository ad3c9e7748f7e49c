# Runs a generator into a scratch folder and fails when what it writes
# differs from the committed file it generates, so neither can be edited
# without the other.
#   -DPYTHON=... -DGENERATOR=script.py -DCOMMITTED=file -DWORK_DIR=...
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
get_filename_component(name "${COMMITTED}" NAME)
set(fresh "${WORK_DIR}/${name}")
execute_process(COMMAND "${PYTHON}" "${GENERATOR}" "${fresh}" RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${GENERATOR} failed (${rc}):\n${err}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${COMMITTED}" "${fresh}" RESULT_VARIABLE differ)
if(differ)
  find_program(diff_tool diff)
  set(shown "")
  if(diff_tool)
    execute_process(COMMAND "${diff_tool}" -u "${COMMITTED}" "${fresh}" OUTPUT_VARIABLE shown)
    string(SUBSTRING "${shown}" 0 4000 shown)
  endif()
  message(FATAL_ERROR "${COMMITTED} is not what ${GENERATOR} writes; edit the generator and run it "
                      "(python3 ${GENERATOR}), never the file:\n${shown}")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
