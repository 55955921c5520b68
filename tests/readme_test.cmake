# ctest -P script, also run by .ci/run on the README of each package: the
# README stays short enough to be read before the program is used (the
# rules are in the manual page, the developers' matters in
# CONTRIBUTING.md), and every file it links, pictures included, lies in
# ROOT, the source tree or the folder of a package.  Expects README and
# ROOT; MAX_LINES, the length allowed, is 260 unless given.
cmake_minimum_required(VERSION 3.25)
if(NOT MAX_LINES)
  set(MAX_LINES 260)
endif()
file(READ "${README}" readme)
string(REGEX MATCHALL "\n" newlines "${readme}")
list(LENGTH newlines count)
if(count GREATER MAX_LINES)
  message(FATAL_ERROR "${README} is ${count} lines, more than ${MAX_LINES}: "
    "rules belong in man/tonerip.1, the developers' matters in CONTRIBUTING.md")
endif()

# Inline links and pictures, [text](target) and ![text](target); an
# address with a scheme, and a link within the page, name no file.
string(REGEX MATCHALL "\\]\\([^)]+\\)" links "${readme}")
set(missing "")
foreach(link IN LISTS links)
  string(REGEX REPLACE "^\\]\\(([^) ]*).*\\)$" "\\1" target "${link}")
  string(REGEX REPLACE "#.*$" "" target "${target}")
  if(target STREQUAL "" OR target MATCHES "^[a-z]+:")
    continue()
  endif()
  if(NOT EXISTS "${ROOT}/${target}")
    list(APPEND missing "${target}")
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "${README} links what ${ROOT} does not hold: ${missing}")
endif()
