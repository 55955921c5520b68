# ctest -P script: the demo disk as real floppy tools write it (HFE of
# versions 1 and 3, SCP flux, IMD, a KryoFlux stream set named by one of
# its files; tests/fixtures/README.md tells which
# tool wrote each) lists and exports exactly as the raw image does: the
# same standard output and error, status and files.  The one whose sides
# carry each other's sector IDs is refused with that reason.  Expects
# TONERIP, XZ, FIXTURES and WORK, and EMULATOR, empty or what a cross
# build's programs run under.
#
# With DSKTRANS (Debian's libdsk-utils), IMD files written by it in the
# test from the demo disk and from BENCH_IMAGE's full disk of pseudo-random
# samples (where given) go through the same comparison.
function(run_in dir out_var err_var status_var)
  file(REMOVE_RECURSE "${dir}")
  file(MAKE_DIRECTORY "${dir}")
  execute_process(COMMAND ${EMULATOR} "${TONERIP}" ${ARGN} WORKING_DIRECTORY "${dir}"
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
  set(${out_var} "${out}" PARENT_SCOPE)
  set(${err_var} "${err}" PARENT_SCOPE)
  set(${status_var} "${status}" PARENT_SCOPE)
endfunction()

# "name=sha256" of every file a run left.
function(files_of dir result)
  file(GLOB names RELATIVE "${dir}" "${dir}/*")
  list(SORT names)
  set(list "")
  foreach(name IN LISTS names)
    file(SHA256 "${dir}/${name}" sum)
    list(APPEND list "${name}=${sum}")
  endforeach()
  set(${result} "${list}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(GLOB packed "${FIXTURES}/*.xz")
# A KryoFlux stream set comes as a tar archive of its files: unpacked into
# a folder of its own, and named by one of its files.
file(GLOB sets "${FIXTURES}/*.tar.xz")
list(REMOVE_ITEM packed ${sets})
foreach(set IN LISTS sets)
  get_filename_component(name "${set}" NAME)
  string(REGEX REPLACE "\\.tar\\.xz$" "" name "${name}")
  file(MAKE_DIRECTORY "${WORK}/${name}")
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf "${set}" WORKING_DIRECTORY "${WORK}/${name}"
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${set}: unpacking failed")
  endif()
endforeach()
foreach(xz IN LISTS packed)
  get_filename_component(name "${xz}" NAME_WLE)
  execute_process(COMMAND "${XZ}" -dc "${xz}" OUTPUT_FILE "${WORK}/${name}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${xz}: xz -dc failed")
  endif()
endforeach()

# The raw images and the containers of each: name=raw.
set(pairs "")
foreach(xz IN LISTS packed)
  get_filename_component(name "${xz}" NAME_WLE)
  if(NOT name STREQUAL "demo.img")
    list(APPEND pairs "${name}=demo.img")
  endif()
endforeach()
foreach(set IN LISTS sets)
  get_filename_component(name "${set}" NAME)
  string(REGEX REPLACE "\\.tar\\.xz$" "" name "${name}")
  list(APPEND pairs "${name}/demo37.1.raw=demo.img")
endforeach()
if(DSKTRANS)
  set(raws demo.img)
  if(BENCH_IMAGE)
    execute_process(COMMAND ${EMULATOR} "${BENCH_IMAGE}" "${WORK}/random.img" "${WORK}/long.img"
      RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "${BENCH_IMAGE} failed")
    endif()
    list(APPEND raws random.img)
  endif()
  foreach(raw IN LISTS raws)
    execute_process(COMMAND "${DSKTRANS}" -itype raw -otype imd -format ibm720 "${raw}" "dsktrans-${raw}.imd"
      WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "dsktrans ${raw} failed")
    endif()
    list(APPEND pairs "dsktrans-${raw}.imd=${raw}")
  endforeach()
endif()

# What every file must give, from the raw image; the image's name is the
# same relative path in every run, so that the messages can match.
foreach(pair IN LISTS pairs)
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 name)
  list(GET pair 1 raw)
  foreach(mode l x)
    set(args -${mode} ../disk)
    if(mode STREQUAL "x")
      list(APPEND args 11-48)
    endif()
    file(COPY_FILE "${WORK}/${raw}" "${WORK}/disk")
    run_in("${WORK}/run" want_out want_err want_status ${args})
    files_of("${WORK}/run" want_files)
    if(NOT want_status EQUAL 0 OR NOT want_err STREQUAL "" OR want_out STREQUAL "")
      message(FATAL_ERROR "${raw} -${mode}: status ${want_status}, stderr: ${want_err}")
    endif()
    if(name MATCHES "/")
      # A file of a set is named where it lies, beside the others.
      list(TRANSFORM args REPLACE "^\\.\\./disk$" "../${name}")
    else()
      file(COPY_FILE "${WORK}/${name}" "${WORK}/disk")
    endif()
    run_in("${WORK}/run" out err status ${args})
    files_of("${WORK}/run" files)
    if(name STREQUAL "demo-gw-sides-swapped.hfe")
      set(expect_out "")
      set(expect_err "tonerip: ../disk: cylinder 0 head 0: sector 1 has the ID of cylinder 0 head 1\n")
      set(expect_status 2)
      if(mode STREQUAL "x")
        set(expect_status 1)
      endif()
      set(expect_files "")
      set(outcome "refused")
    else()
      set(expect_out "${want_out}")
      set(expect_err "${want_err}")
      set(expect_status "${want_status}")
      set(expect_files "${want_files}")
      set(outcome "as ${raw}")
    endif()
    if(NOT out STREQUAL expect_out OR NOT err STREQUAL expect_err OR NOT status EQUAL expect_status
       OR NOT files STREQUAL expect_files)
      message(FATAL_ERROR "${name} -${mode}: status ${status} (want ${expect_status})\n"
        "stdout:\n${out}\nwanted:\n${expect_out}\nstderr:\n${err}\nwanted:\n${expect_err}\n"
        "files: ${files}\nwanted: ${expect_files}")
    endif()
    message(STATUS "${name} -${mode}: ${outcome}")
  endforeach()
endforeach()
