# ctest -P script: cmake --install into a fresh prefix puts the program in
# bin and its page in share/man/man1, and the installed program runs.
# Expects BUILD_DIR, CONFIG, PREFIX, TONERIP (the build tree's) and IMAGE,
# and EMULATOR, empty or what a cross build's programs run under.
get_filename_component(program "${TONERIP}" NAME)
file(REMOVE_RECURSE "${PREFIX}")
set(ENV{DESTDIR} "")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --config "${CONFIG}" --prefix "${PREFIX}"
  OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${status}):\n${out}")
endif()

foreach(f bin/${program} share/man/man1/tonerip.1)
  if(NOT EXISTS "${PREFIX}/${f}")
    message(FATAL_ERROR "not installed: ${PREFIX}/${f}")
  endif()
endforeach()

# The installed program says exactly what the one in the build tree says.
function(same_as_build_tree)
  execute_process(COMMAND ${EMULATOR} "${PREFIX}/bin/${program}" ${ARGN} WORKING_DIRECTORY "${PREFIX}"
    OUTPUT_VARIABLE got RESULT_VARIABLE got_status)
  execute_process(COMMAND ${EMULATOR} "${TONERIP}" ${ARGN} WORKING_DIRECTORY "${PREFIX}"
    OUTPUT_VARIABLE want RESULT_VARIABLE want_status)
  if(NOT got STREQUAL want OR NOT got_status EQUAL want_status OR got STREQUAL "")
    message(FATAL_ERROR "installed tonerip ${ARGN}: status ${got_status}, output\n${got}\n"
      "expected status ${want_status}, output\n${want}")
  endif()
endfunction()
same_as_build_tree(-h)
same_as_build_tree(-l "${IMAGE}")

execute_process(COMMAND ${EMULATOR} "${PREFIX}/bin/${program}" -x "${IMAGE}" 11 WORKING_DIRECTORY "${PREFIX}"
  OUTPUT_VARIABLE out RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT out STREQUAL "11 -> SINE_A4.wav\n" OR NOT EXISTS "${PREFIX}/SINE_A4.wav")
  message(FATAL_ERROR "installed tonerip -x: status ${status}, output\n${out}")
endif()
file(REMOVE_RECURSE "${PREFIX}")
