# The core (src/image and src/export) turns bytes into results and
# messages; only the shells open files, print, ask about terminals or know
# the platform.  This holds every core source to that: no include of the
# platform or the command line, no standard stream or stream header
# named, no FILE handed in, no file or printing call.  Formatting into a
# buffer (snprintf) is fine.  And every source of the program, the shells
# too, is free of conditional sections (see the end).
#   cmake -DSOURCE=<root of the tree> -P core_split_test.cmake
file(GLOB_RECURSE core_files ${SOURCE}/src/image/*.cpp ${SOURCE}/src/image/*.hpp
  ${SOURCE}/src/export/*.cpp ${SOURCE}/src/export/*.hpp)
set(word_start "(^|[^A-Za-z0-9_])")
set(word_end "([^A-Za-z0-9_]|$)")
set(forbidden
  "#include \"(platform|cli|web)/"
  "#include <(fstream|iostream|filesystem|csignal)>"
  "${word_start}(stdin|stdout|stderr|cin|cout|cerr|clog|FILE)${word_end}"
  "${word_start}(fopen|fwrite|printf|fprintf|puts|fputs|isatty)[ \t]*\\(")
# Appends to failures each line of the files that matches one of the
# patterns.
function(find_lines files patterns)
  foreach(path IN LISTS files)
    file(STRINGS ${path} lines)
    set(number 0)
    foreach(line IN LISTS lines)
      math(EXPR number "${number} + 1")
      foreach(pattern IN LISTS patterns)
        if(line MATCHES "${pattern}")
          file(RELATIVE_PATH shown ${SOURCE} ${path})
          string(APPEND failures "${shown}:${number}: ${line}\n")
        endif()
      endforeach()
    endforeach()
  endforeach()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

set(failures "")
find_lines("${core_files}" "${forbidden}")
if(failures)
  message(FATAL_ERROR "the core does I/O or knows the platform:\n${failures}")
endif()

# The shells keep what differs by system in whole files that the build
# chooses (src/platform/platform_posix.cpp, platform_windows.cpp, ...):
# no source of the program holds a conditional section.
file(GLOB_RECURSE program_files ${SOURCE}/src/*.cpp ${SOURCE}/src/*.hpp)
find_lines("${program_files}" "^[ \t]*#[ \t]*(if|ifdef|ifndef|elif|else)${word_end}")
if(failures)
  message(FATAL_ERROR "a source chooses by condition what a whole file should:\n${failures}")
endif()
