# ctest -P script: the Windows program imports no DLL beyond those that
# every Windows has, so that tonerip.exe runs as it is copied (the C++
# runtime and libwinpthread-1.dll are linked in).  Expects OBJDUMP and
# PROGRAM.
cmake_policy(VERSION 3.25)
set(system_dlls kernel32.dll msvcrt.dll advapi32.dll user32.dll shell32.dll ntdll.dll)

execute_process(COMMAND "${OBJDUMP}" -p "${PROGRAM}" OUTPUT_VARIABLE dump RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${PROGRAM} failed with status ${status}")
endif()
string(REGEX MATCHALL "DLL Name: [^\r\n]+" lines "${dump}")
if(NOT lines)
  message(FATAL_ERROR "${PROGRAM}: no imported DLL found in the objdump output")
endif()
foreach(line ${lines})
  string(REPLACE "DLL Name: " "" dll "${line}")
  string(TOLOWER "${dll}" dll_lower)
  message(STATUS "imports ${dll}")
  if(NOT dll_lower IN_LIST system_dlls)
    message(FATAL_ERROR "${PROGRAM} imports ${dll}, which a Windows system need not have")
  endif()
endforeach()
