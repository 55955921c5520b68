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

# The README's whole library: a folder with the demo disk, catalogued
# and exported.  Paths are compared with "/" between
# folders, as the README shows them (a catalogue cell writes the
# backslash of Windows twice).
function(compare_library what out)
  string(REPLACE "\\\\" "/" out "${out}")
  string(REPLACE "\\" "/" out "${out}")
  string(FIND "${readme}" "${out}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${what}: the README does not show this output:\n${out}")
  endif()
endfunction()
set(library "${WORK}/library")
file(MAKE_DIRECTORY "${library}")
file(COPY_FILE "${IMAGE}" "${library}/demo.img")
execute_process(COMMAND ${EMULATOR} "${TONERIP}" -c library COMMAND cut -f 1,5,6,9,10 COMMAND head -2
  WORKING_DIRECTORY "${WORK}" OUTPUT_VARIABLE out RESULT_VARIABLE status)
compare_library("tonerip -c library" "${out}")
execute_process(COMMAND ${EMULATOR} "${TONERIP}" -a tones library WORKING_DIRECTORY "${WORK}"
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT err STREQUAL "")
  message(FATAL_ERROR "tonerip -a tones library: status ${status}, stderr:\n${err}")
endif()
compare_library("tonerip -a tones library" "${out}")
file(REMOVE_RECURSE "${library}" "${WORK}/tones")

execute_process(COMMAND ${EMULATOR} "${DEMO_DISK}" --check "${WORK}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the exported demo tones differ from the generated ones")
endif()

# The exported files are the same bytes on every host and processor: those
# that a build for x86-64 Linux writes.
set(tone_sha256
  CHORD_C.wav ee1448e3faac369610332e7d0c28aed8c84c0e09c48b480735d1ba1782fde959
  NOISE.wav f96e18f3f9c33c1fc00a295dd3f98a49fc4a0125400b0beb325734b36f0b5cae
  PLUCK_G3.wav 0d26ee3b191e1057ade87cc84cebb05711ce5e02c5327c2b6e28b3d72047a8b9
  SAW_C3.wav 51f27dd58adf2d9f453a95255af85bda51f0d5d0762afb937c95e8c72d5cfe0f
  SINE_A4.wav 43d71fa576b7fa67c5cca159b2b9a4b29a62268a038aa5f2dab649a8c8cadd5b
  SQUARE.wav 83c533e1c9c1ee105ff0c62343a92e42bcbbfcf319bf6345c4dcff5eb0700dcf)
function(check_sha256 dir)
  set(pairs ${ARGN})
  while(pairs)
    list(POP_FRONT pairs name want)
    file(SHA256 "${dir}/${name}" got)
    if(NOT got STREQUAL want)
      message(FATAL_ERROR "${dir}/${name}: SHA-256 ${got}, not ${want} as on x86-64")
    endif()
  endwhile()
endfunction()
check_sha256("${WORK}" ${tone_sha256})

# With -s each file also carries its tone's key and loop in a "smpl"
# chunk: a forward loop in SINE_A4, SQUARE and PLUCK_G3, an alternate one
# in SAW_C3, and none in CHORD_C (one-shot) and NOISE (reverse).
file(MAKE_DIRECTORY "${WORK}/smpl")
execute_process(COMMAND ${EMULATOR} "${TONERIP}" -s -x "${IMAGE}" 11-48
  WORKING_DIRECTORY "${WORK}/smpl" OUTPUT_QUIET RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "tonerip -s -x: status ${status}")
endif()
check_sha256("${WORK}/smpl"
  CHORD_C.wav 6be896e95754798efa085ba7ce3beb11944d9cc1621854f6e76683602ae39825
  NOISE.wav 891a963ce99dbe3927cdfe47e66afe126dee7d81ba4cb56be0efa6387a3da4dd
  PLUCK_G3.wav 3b3d6c03fea0c1e0dc9496d398e8b0a284c7ccbcabc21168c94a9e12dd9618be
  SAW_C3.wav 7d15fee9c204985d7e27c238b5b2044e4d00332ad2bfa92a835c392715b7116f
  SINE_A4.wav 31509595646a06398671c232202d6b0ba13bce7a06b26ab65aac15f32d85b31e
  SQUARE.wav 291551b61c6b51071e0b2fe7f1ecfa67be66c1cafed933fd3267f9bdffab0e9f)
