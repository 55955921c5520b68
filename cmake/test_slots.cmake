# As many tests at a time as the machine has processors.
#
# The ctest of CMake 3.25 cannot count processors: without a number it
# runs one test at a time, and a number in CMakePresets.json is the same
# on every machine.  So the configure step, which can count them, writes
# a resource file with one slot per processor, test_slots.json in the
# build tree, and every test takes one slot.  The test presets name that
# file and give ctest a "jobs" far above any slot count, a ceiling only.
# ctest without a preset reads no such file and runs as -j says.
# Deferred to the end of tests/CMakeLists.txt, over all its tests.
function(tonerip_test_slots)
  cmake_host_system_information(RESULT processors QUERY NUMBER_OF_LOGICAL_CORES)
  if(processors LESS 1)
    set(processors 1)
  endif()
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/test_slots.json
    CONTENT "{\"version\": {\"major\": 1, \"minor\": 0}, \"local\": [{\"processors\": [{\"id\": \"0\", \"slots\": ${processors}}]}]}\n")
  # The tests GoogleTest names are found at test time and take the
  # property of tonerip_tests' discovery (tests/CMakeLists.txt).
  get_property(tests DIRECTORY PROPERTY TESTS)
  if(tests)
    set_tests_properties(${tests} PROPERTIES RESOURCE_GROUPS processors:1)
  endif()
endfunction()
