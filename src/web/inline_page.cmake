# Puts the style, the compiled module and the page's script into the page's
# HTML, so that tonerip.html is one file that opens from anywhere.
#   cmake -DTEMPLATE=page.html -DSTYLE=page.css -DMODULE=tonerip_module.js
#         "-DSCRIPTS=zip.js;audio.js;draw.js;page.js" -DOUTPUT=tonerip.html
#         -P inline_page.cmake
# The page's scripts are plain files of top-level functions and constants,
# each ending in "if (typeof module !== 'undefined') module.exports = ...",
# so that node can require one for its tests; here they become the one
# script of the page, in the order given, in strict mode.
foreach(var TEMPLATE STYLE MODULE SCRIPTS OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "inline_page.cmake: ${var} not set")
  endif()
endforeach()

file(READ ${TEMPLATE} html)
file(READ ${STYLE} style)
file(READ ${MODULE} module)
set(script "'use strict';\n")
foreach(file IN LISTS SCRIPTS)
  file(READ ${file} part)
  string(APPEND script "${part}")
endforeach()

# Inside a script element, "</script" would end it early.
foreach(part module script)
  string(TOLOWER "${${part}}" lower)
  string(FIND "${lower}" "</script" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "inline_page.cmake: the ${part} holds </script")
  endif()
endforeach()

# Each marker stands alone on its line of the template, once.
foreach(pair "STYLE;style" "MODULE;module" "SCRIPT;script")
  list(GET pair 0 marker)
  list(GET pair 1 part)
  string(FIND "${html}" "@${marker}@" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "inline_page.cmake: ${TEMPLATE} has no @${marker}@")
  endif()
  string(REPLACE "@${marker}@" "${${part}}" html "${html}")
endforeach()
file(WRITE ${OUTPUT} "${html}")
