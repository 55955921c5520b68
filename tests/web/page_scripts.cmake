# Runs node's tests of the page's scripts with the modules the build makes
# for the page written first into OUTPUT_DIR by the core's program.
#   cmake -DWRITE_CORE_FORMATS=prog[;args] -DNODE=node -DOUTPUT_DIR=dir
#         -DTESTS=a.test.mjs;b.test.mjs -P page_scripts.cmake
cmake_minimum_required(VERSION 3.25)
file(MAKE_DIRECTORY ${OUTPUT_DIR})
execute_process(COMMAND ${WRITE_CORE_FORMATS} OUTPUT_FILE ${OUTPUT_DIR}/core_formats.js
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "page_scripts.cmake: core_formats.js not written: ${status}")
endif()
get_filename_component(here ${CMAKE_CURRENT_LIST_FILE} DIRECTORY)
set(ENV{TONERIP_GENERATED_JS} ${OUTPUT_DIR})
execute_process(COMMAND ${NODE} --import ${here}/generated_modules.mjs --test ${TESTS}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "page_scripts.cmake: the tests failed")
endif()
