# Puts the style, the compiled module and the page's script into the page's
# HTML, so that tonerip.html is one file that opens from anywhere.
#   cmake -DTEMPLATE=page.html -DSTYLE=page.css -DMODULE=tonerip_module.js
#         -DSCRIPT=page.js -DOUTPUT=tonerip.html -P inline_page.cmake
foreach(var TEMPLATE STYLE MODULE SCRIPT OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "inline_page.cmake: ${var} not set")
  endif()
endforeach()

file(READ ${TEMPLATE} html)
file(READ ${STYLE} style)
file(READ ${MODULE} module)
file(READ ${SCRIPT} script)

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
