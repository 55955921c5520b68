# Puts the style, the compiled module and the page's scripts into the
# page's HTML, so that tonerip-web.html is one file that opens from
# anywhere, and names its script and style by their hashes in its
# Content-Security-Policy.
#   cmake -DTEMPLATE=page.html -DSTYLE=page.css -DMODULE=tonerip_module.js
#         -DSCRIPT=main.js -DWORKER=worker_main.js -DOUTPUT=tonerip-web.html
#         -P inline_page.cmake
# The page's scripts are ES modules, which node imports for its tests;
# a page opened from file:// may load no module and a worker started from
# text may import none, so here each script named and all it imports
# become one classic script, each module a function of its own run once,
# after those it imports, that hands back what it exports.  The module
# the linker made is imported as "./tonerip_module.js"; a module that
# the build makes (core_formats.js) is taken from the folder GENERATED.
# The page's script starts the worker from the text of the worker's
# block.
cmake_minimum_required(VERSION 3.25)
foreach(var TEMPLATE STYLE MODULE SCRIPT WORKER OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "inline_page.cmake: ${var} not set")
  endif()
endforeach()

set(core_module tonerip_module.js)
# The one name the linker's module defines (its EXPORT_NAME).
set(core_export createToneripModule)
get_filename_component(source_dir ${SCRIPT} DIRECTORY)

# A module's name in the joined script: module_ and its file's stem.
function(module_variable file out)
  string(REGEX REPLACE "\\.js$" "" stem "${file}")
  set(${out} "module_${stem}" PARENT_SCOPE)
endfunction()

# What a module imports and exports, from the lines that begin with
# "import { a, b } from './file.js';" (the braces may span lines) and
# "export function|const|class name"; any other import or export is
# refused, and so is "export let", whose later values the joined script
# would not see.
function(read_module file)
  set(path ${source_dir}/${file})
  if(NOT EXISTS ${path} AND DEFINED GENERATED)
    set(path ${GENERATED}/${file})
  endif()
  file(READ ${path} text)
  set(text "\n${text}")
  string(REGEX MATCHALL "\nimport \\{[^}]*\\} from '\\./[A-Za-z0-9_]+\\.js'" imports "${text}")
  string(REGEX MATCHALL "\n(import|export)[ {][^\n;]*" all "${text}")
  string(REGEX MATCHALL "\nexport (async )?(function\\*?|const|class) [A-Za-z_$][A-Za-z0-9_$]*" exports "${text}")
  list(LENGTH imports n_imports)
  list(LENGTH exports n_exports)
  list(LENGTH all n_all)
  math(EXPR n_known "${n_imports} + ${n_exports}")
  if(NOT n_all EQUAL n_known)
    message(FATAL_ERROR "inline_page.cmake: ${file} has an import or export of another form")
  endif()
  set(deps "")
  set(wanted "")
  foreach(line IN LISTS imports)
    string(REGEX REPLACE ".*from '\\./([^']*)'" "\\1" dep "${line}")
    string(REGEX REPLACE ".*\\{([^}]*)\\}.*" "\\1" names "${line}")
    string(REGEX REPLACE "[ \t\n]" "" names "${names}")
    string(REPLACE "," ";" names "${names}")
    list(APPEND deps ${dep})
    foreach(name IN LISTS names)
      list(APPEND wanted "${dep}:${name}")
    endforeach()
  endforeach()
  set(names "")
  foreach(line IN LISTS exports)
    string(REGEX REPLACE ".* " "" name "${line}")
    list(APPEND names ${name})
  endforeach()
  # Each import becomes the names taken from the module's result, and
  # each export its plain declaration.
  string(REGEX REPLACE "\nimport (\\{[^}]*\\}) from '\\./([A-Za-z0-9_]+)\\.js'" "\nconst \\1 = module_\\2"
    text "${text}")
  string(REGEX REPLACE "\nexport " "\n" text "${text}")
  string(REPLACE ";" "," exported "${names}")
  module_variable(${file} var)
  set_property(GLOBAL PROPERTY joined_${var} "const ${var} = (() => {\n'use strict';${text}\nreturn { ${exported} };\n})();\n")
  set_property(GLOBAL PROPERTY exports_${var} "${names}")
  set(deps "${deps}" PARENT_SCOPE)
  set(wanted "${wanted}" PARENT_SCOPE)
endfunction()

# Appends to the global property order_NAME the modules that file needs,
# each after those it imports, then file itself; a module that imports
# itself through others is refused, as its imports would not yet be
# there.
function(add_in_order list file chain)
  module_variable(${file} var)
  if(file IN_LIST chain)
    set(path ${chain} ${file})
    list(JOIN path " -> " cycle)
    message(FATAL_ERROR "inline_page.cmake: the modules import each other: ${cycle}")
  endif()
  get_property(order GLOBAL PROPERTY order_${list})
  if(file IN_LIST order)
    return()
  endif()
  if(file STREQUAL core_module)
    file(READ ${MODULE} text)
    set_property(GLOBAL PROPERTY joined_${var} "const ${var} = (() => {\n${text}\nreturn { ${core_export} };\n})();\n")
    set_property(GLOBAL PROPERTY exports_${var} ${core_export})
  else()
    read_module(${file})
    foreach(dep IN LISTS deps)
      add_in_order(${list} ${dep} "${chain};${file}")
      module_variable(${dep} dep_var)
      get_property(exported GLOBAL PROPERTY exports_${dep_var})
      foreach(pair IN LISTS wanted)
        if(pair MATCHES "^${dep}:(.*)$" AND NOT CMAKE_MATCH_1 IN_LIST exported)
          message(FATAL_ERROR "inline_page.cmake: ${file} imports ${CMAKE_MATCH_1}, which ${dep} does not export")
        endif()
      endforeach()
    endforeach()
  endif()
  set_property(GLOBAL APPEND PROPERTY order_${list} ${file})
endfunction()

# The script of the module file and all it imports.
function(joined_script file out)
  get_filename_component(name ${file} NAME)
  add_in_order(${name} ${name} "")
  get_property(order GLOBAL PROPERTY order_${name})
  set(text "")
  foreach(module IN LISTS order)
    module_variable(${module} var)
    get_property(part GLOBAL PROPERTY joined_${var})
    string(APPEND text "${part}")
  endforeach()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

file(READ ${TEMPLATE} html)
file(READ ${STYLE} style)
joined_script(${SCRIPT} script)
joined_script(${WORKER} worker)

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
