# ctest -P script: the manual page's convert.bat, run by cmd in a folder
# of images (one with a blank in its name, and one file that is no disk),
# once with tonerip.exe beside the images and once with it on the PATH,
# writes each image's folder as tonerip -x run by hand does, and names the
# file that failed.  Expects TONERIP, IMAGE, MAN_PAGE and WORK, and
# EMULATOR, empty on Windows or wine with its prefix.
file(READ "${MAN_PAGE}" man_page)
string(FIND "${man_page}" "\n@echo off\n" start)
if(start EQUAL -1)
  message(FATAL_ERROR "${MAN_PAGE} shows no batch file")
endif()
math(EXPR start "${start} + 1")
string(SUBSTRING "${man_page}" ${start} -1 batch)
string(FIND "${batch}" "\n.Ed\n" end)
math(EXPR end "${end} + 1")
string(SUBSTRING "${batch}" 0 ${end} batch)
# In the manual page's literal display each backslash is written \e.
string(REPLACE "\\e" "\\" batch "${batch}")

# cmd reads batch files with CR LF line ends, as Windows editors save them.
string(REPLACE "\n" "\r\n" batch "${batch}")

file(REMOVE_RECURSE "${WORK}")
set(reference "${WORK}/reference")
file(MAKE_DIRECTORY "${reference}")
execute_process(COMMAND ${EMULATOR} "${TONERIP}" -x "${IMAGE}" 11-48 WORKING_DIRECTORY "${reference}"
  OUTPUT_FILE "${reference}/tones.txt" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "tonerip -x ${IMAGE} 11-48: status ${status}")
endif()
file(GLOB want RELATIVE "${reference}" "${reference}/*")

function(check_converted folder)
  file(GLOB got RELATIVE "${folder}" "${folder}/*")
  if(NOT got STREQUAL want)
    message(FATAL_ERROR "${folder} holds ${got}, not ${want}")
  endif()
  foreach(name ${want})
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${folder}/${name}" "${reference}/${name}"
      RESULT_VARIABLE differ)
    if(differ)
      message(FATAL_ERROR "${folder}/${name} differs from what tonerip -x wrote")
    endif()
  endforeach()
endfunction()

# One run in a fresh folder of images, with tonerip.exe "beside" them or
# on the PATH.
function(convert where)
  set(images "${WORK}/${where} images")
  file(MAKE_DIRECTORY "${images}")
  file(WRITE "${images}/convert.bat" "${batch}")
  file(COPY_FILE "${IMAGE}" "${images}/demo.img")
  file(COPY_FILE "${IMAGE}" "${images}/my disk.img")
  file(WRITE "${images}/no disk.img" "not a sampler disk\n")
  set(path "")
  if(where STREQUAL "beside")
    file(COPY "${TONERIP}" DESTINATION "${images}")
  else()
    set(path "${WORK}/tool folder")
    file(COPY "${TONERIP}" DESTINATION "${path}")
  endif()
  if(EMULATOR AND path)
    # wine puts WINEPATH in front of the Windows PATH; the host's root is Z:.
    string(REPLACE "/" "\\" path "Z:${path}")
    set(ENV{WINEPATH} "${path}")
  elseif(path)
    set(ENV{PATH} "${path};$ENV{PATH}")
  endif()

  execute_process(COMMAND ${EMULATOR} cmd /c convert.bat WORKING_DIRECTORY "${images}"
    OUTPUT_VARIABLE out ERROR_VARIABLE err)
  # cmd ends its lines with CR LF, which execute_process may pass as LF.
  string(REPLACE "\r\n" "\n" out "${out}")
  if(NOT out STREQUAL "no disk.img: not converted\n")
    message(FATAL_ERROR "convert.bat with tonerip.exe ${where}: output\n${out}\nerrors\n${err}")
  endif()
  check_converted("${images}/demo")
  check_converted("${images}/my disk")
endfunction()

convert(beside)
convert(on-path)
file(REMOVE_RECURSE "${WORK}")
