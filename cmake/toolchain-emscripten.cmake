# The web page's build: Emscripten as Debian packages it (emscripten), which
# compiles C++ to WebAssembly and writes the JavaScript that loads it.
# Its linker runs scripts under node that need acorn; with a node that is
# not Debian's they are found in Debian's folder of node modules.
execute_process(COMMAND em-config EMSCRIPTEN_ROOT OUTPUT_VARIABLE emscripten_root
  OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE em_config_status)
if(NOT em_config_status EQUAL 0 OR NOT EXISTS "${emscripten_root}/cmake/Modules/Platform/Emscripten.cmake")
  message(FATAL_ERROR "Emscripten not found (Debian package emscripten)")
endif()
set(TONERIP_NODE_MODULES /usr/share/nodejs CACHE PATH "Folder of node modules for Emscripten's scripts")
set(ENV{NODE_PATH} "${TONERIP_NODE_MODULES}")
include("${emscripten_root}/cmake/Modules/Platform/Emscripten.cmake")
