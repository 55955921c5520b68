# ctest -P script: the demo disk is a whole disk, its tones export byte for
# byte as generated, and the README shows what the program really prints
# for it.  Expects TONERIP, DEMO_DISK, IMAGE, WORK and README, and EMULATOR,
# empty or what a cross build's programs run under.
file(SIZE "${IMAGE}" size)
if(NOT size EQUAL 737280)
  message(FATAL_ERROR "${IMAGE} is ${size} bytes, not a whole disk of 737280")
endif()

file(READ "${README}" readme)
function(run_and_compare what)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY "${WORK}"
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT err STREQUAL "")
    message(FATAL_ERROR "${what}: status ${status}, stderr:\n${err}")
  endif()
  string(FIND "${readme}" "${out}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${what}: the README does not show this output:\n${out}")
  endif()
endfunction()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
run_and_compare("tonerip -l" ${EMULATOR} "${TONERIP}" -l "${IMAGE}")
run_and_compare("tonerip -x" ${EMULATOR} "${TONERIP}" -x "${IMAGE}" 11-48)

execute_process(COMMAND ${EMULATOR} "${DEMO_DISK}" --check "${WORK}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the exported demo tones differ from the generated ones")
endif()
