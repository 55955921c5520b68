# ctest -P script: cmake --install into a fresh prefix puts the program in
# bin, its page in share/man/man1 and the demo disk in share/tonerip, and
# the installed program runs.  The install's web page step, given a page,
# puts it beside the demo disk with the command tonerip-web, which opens
# it, and a desktop entry that runs the command.  Expects BUILD_DIR,
# CONFIG, PREFIX, TONERIP (the build tree's), IMAGE and SOURCE_DIR, and
# EMULATOR, empty or what a cross build's programs run under; LAUNCHER ON
# where the command belongs, and DESKTOP_FILE_VALIDATE, empty when the
# system has none.
get_filename_component(program "${TONERIP}" NAME)

file(REMOVE_RECURSE "${PREFIX}")
set(ENV{DESTDIR} "")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --config "${CONFIG}" --prefix "${PREFIX}"
  OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${status}):\n${out}")
endif()

foreach(f bin/${program} share/man/man1/tonerip.1 share/tonerip/demo.img)
  if(NOT EXISTS "${PREFIX}/${f}")
    message(FATAL_ERROR "not installed: ${PREFIX}/${f}")
  endif()
endforeach()
function(same_bytes got want)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${got}" "${want}" RESULT_VARIABLE differ)
  if(differ)
    message(FATAL_ERROR "${got} is not ${want}")
  endif()
endfunction()
same_bytes("${PREFIX}/share/tonerip/demo.img" "${IMAGE}")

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

# The web page step on a page made up here, into a prefix of its own, as
# cmake --install of a tree that finds a built page runs it.
if(LAUNCHER)
  set(prefix "${PREFIX}/page")
  set(made "${PREFIX}/made/tonerip-web.html")
  file(WRITE "${made}" "<!doctype html><title>tonerip</title>\n")
  execute_process(COMMAND "${CMAKE_COMMAND}" -DCMAKE_INSTALL_PREFIX=${prefix} -DTONERIP_WEB_PAGE=${made}
      -DSOURCE_DIR=${SOURCE_DIR} -DWORK=${PREFIX}/work -DBINDIR=bin -DDATADIR=share -DMANDIR=share/man
      -DLAUNCHER=ON -P "${SOURCE_DIR}/cmake/install_page.cmake"
    OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the web page step failed (${status}):\n${out}")
  endif()
  set(page "${prefix}/share/tonerip/tonerip-web.html")
  same_bytes("${page}" "${made}")
  foreach(f share/man/man1/tonerip-web.1 share/applications/tonerip-web.desktop)
    if(NOT EXISTS "${prefix}/${f}")
      message(FATAL_ERROR "not installed: ${prefix}/${f}")
    endif()
  endforeach()

  # The desktop entry runs the installed command, which hands the
  # installed page to the browser's opener (here one that writes down what
  # it was given).
  file(STRINGS "${prefix}/share/applications/tonerip-web.desktop" exec REGEX "^Exec=")
  if(NOT exec STREQUAL "Exec=${prefix}/bin/tonerip-web")
    message(FATAL_ERROR "the desktop entry's ${exec} is not the installed command")
  endif()
  if(DESKTOP_FILE_VALIDATE)
    execute_process(COMMAND "${DESKTOP_FILE_VALIDATE}" "${prefix}/share/applications/tonerip-web.desktop"
      OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE status)
    if(NOT status EQUAL 0 OR NOT out STREQUAL "")
      message(FATAL_ERROR "desktop-file-validate: status ${status}\n${out}")
    endif()
  else()
    message(STATUS "desktop-file-validate not found (Debian package desktop-file-utils): the desktop entry is not validated")
  endif()
  set(opener "${PREFIX}/opener")
  file(WRITE "${opener}/xdg-open" "#!/bin/sh\nprintf '%s\\n' \"$*\" >\"${PREFIX}/opened\"\n")
  file(CHMOD "${opener}/xdg-open" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  set(ENV{PATH} "${opener}:$ENV{PATH}")
  execute_process(COMMAND "${prefix}/bin/tonerip-web" RESULT_VARIABLE status ERROR_VARIABLE err)
  file(READ "${PREFIX}/opened" opened)
  if(NOT status EQUAL 0 OR NOT opened STREQUAL "${page}\n")
    message(FATAL_ERROR "tonerip-web: status ${status}, opened '${opened}', not ${page}\n${err}")
  endif()
  # Without the page it says so instead of opening nothing.
  file(REMOVE "${page}")
  execute_process(COMMAND "${prefix}/bin/tonerip-web" RESULT_VARIABLE status ERROR_VARIABLE err)
  if(NOT status EQUAL 1 OR NOT err STREQUAL "tonerip-web: ${page}: No such file\n")
    message(FATAL_ERROR "tonerip-web without its page: status ${status}, stderr\n${err}")
  endif()
endif()
file(REMOVE_RECURSE "${PREFIX}")
