# Puts the style, the compiled module and the page's scripts into the
# page's HTML, so that tonerip-web.html is one file that opens from
# anywhere, and names its script and style by their hashes in its
# Content-Security-Policy.
#   cmake -DTEMPLATE=page.html -DSTYLE=page.css -DMODULE=tonerip_module.js
#         "-DSCRIPTS=zip.js;audio.js;draw.js;page.js"
#         "-DWORKER=zip.js;zip_reader.js;library.js;library_worker.js;worker.js"
#         -DOUTPUT=tonerip-web.html -P inline_page.cmake
# The page's scripts are plain files of top-level functions and constants,
# each ending in "if (typeof module !== 'undefined') module.exports = ...",
# so that node can require one for its tests; here they become the one
# script of the page, in the order given, in strict mode.  The module and
# the worker's scripts, so made one, become the worker's, which the page starts from the
# text of its block.
foreach(var TEMPLATE STYLE MODULE SCRIPTS WORKER OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "inline_page.cmake: ${var} not set")
  endif()
endforeach()

file(READ ${TEMPLATE} html)
file(READ ${STYLE} style)
file(READ ${MODULE} module)
set(worker_script "")
foreach(file IN LISTS WORKER)
  file(READ ${file} part)
  string(APPEND worker_script "${part}")
endforeach()
set(script "'use strict';\n")
foreach(file IN LISTS SCRIPTS)
  file(READ ${file} part)
  string(APPEND script "${part}")
endforeach()
set(worker "${module}\n'use strict';\n${worker_script}")

# Inside a script element, "</script" would end it early.
foreach(part worker script)
  string(TOLOWER "${${part}}" lower)
  string(FIND "${lower}" "</script" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "inline_page.cmake: the ${part} holds </script")
  endif()
endforeach()

# The base64 of the bytes that hex spells, as a policy writes a hash.
function(hex_to_base64 hex out)
  set(alphabet "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/")
  string(LENGTH "${hex}" digits)
  set(text "")
  # Three bytes (six hex digits) make four characters; the last group is
  # padded with zero bytes and its characters for them become "=".
  foreach(at RANGE 0 ${digits} 6)
    if(at EQUAL digits)
      break()
    endif()
    string(SUBSTRING "${hex}000000" ${at} 6 group)
    math(EXPR bits "0x${group}")
    math(EXPR left "(${digits} - ${at}) / 2")
    foreach(shift 18 12 6 0)
      math(EXPR index "(${bits} >> ${shift}) & 63")
      math(EXPR needed "(18 - ${shift}) / 6")
      if(needed GREATER left)
        string(APPEND text "=")
      else()
        string(SUBSTRING "${alphabet}" ${index} 1 c)
        string(APPEND text "${c}")
      endif()
    endforeach()
  endforeach()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The hash of an element's whole text: the line feeds that the template
# puts around each marker are part of it.
function(policy_hash text out)
  string(SHA256 hex "\n${text}\n")
  hex_to_base64(${hex} b64)
  set(${out} "sha256-${b64}" PARENT_SCOPE)
endfunction()
policy_hash("${script}" script_hash)
policy_hash("${style}" style_hash)

# Each marker stands alone on its line of the template, once.
foreach(pair "STYLE_HASH;style_hash" "SCRIPT_HASH;script_hash" "STYLE;style" "WORKER;worker" "SCRIPT;script")
  list(GET pair 0 marker)
  list(GET pair 1 part)
  string(FIND "${html}" "@${marker}@" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "inline_page.cmake: ${TEMPLATE} has no @${marker}@")
  endif()
  string(REPLACE "@${marker}@" "${${part}}" html "${html}")
endforeach()
file(WRITE ${OUTPUT} "${html}")
