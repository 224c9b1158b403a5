# Assembles the main window's page at build time, as fillPage does at run time with no data and no
# parts, leaving only the run token: writes one C++ source holding the page before and after it,
# and the window's script, which the page names at an address made from the script's content.
# Called with WEB_DIR, OUT, SITE_BASE, SITE_HOST, APP_VERSION and IDENTITY (the source of the
# identity constants, where appID and appTitle are read).
include("${CMAKE_CURRENT_LIST_DIR}/web_text.cmake")

# The window's script, in this order: the shared modules, then main/'s files (each reads what the
# ones before it made). They are joined into one text, each closed off by a line of its own.
set(MAIN_SCRIPTS core.js sheet.js messages.js base.js sheet_window.js
    main/state.js main/sync.js main/undo.js main/dates.js main/rows.js main/views.js main/now.js
    main/all.js main/reminders.js main/people.js main/settings.js main/item_dialog.js
    main/check_dialog.js main/person_dialog.js main/sample.js main/picks.js main/files.js main/start.js)
file(GLOB present RELATIVE "${WEB_DIR}" "${WEB_DIR}/main/*.js")
foreach(file IN LISTS present)
  list(FIND MAIN_SCRIPTS "${file}" listed)
  if(listed EQUAL -1)
    message(FATAL_ERROR "${file} is not in the window's script list of main_page.cmake")
  endif()
endforeach()

# A C++ byte array named `name` holding `text`, through a file so that its bytes pass unchanged.
function(byte_array var name text)
  file(WRITE "${OUT}.piece" "${text}")
  file(READ "${OUT}.piece" hex HEX)
  file(REMOVE "${OUT}.piece")
  string(LENGTH "${hex}" hexlen)
  math(EXPR size "${hexlen} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  set(${var} "static const char ${name}_bytes[] = {${bytes} 0};\nextern const std::string_view ${name}(${name}_bytes, ${size});\n" PARENT_SCOPE)
endfunction()

foreach(constant IN ITEMS appID appTitle)
  file(STRINGS "${IDENTITY}" line REGEX "${constant} = \"[^\"]*\"")
  string(REGEX REPLACE ".*${constant} = \"([^\"]*)\".*" "\\1" value "${line}")
  if(NOT value)
    message(FATAL_ERROR "${constant} not found in ${IDENTITY}")
  endif()
  set(${constant} "${value}")
endforeach()

web_text(page main.html)
# The shared pieces of the page (its scripts come in the window's script); none of them holds a
# placeholder of this pass.
foreach(piece IN ITEMS "BASEHTML;base.html" "BASECSS;base.css")
  list(GET piece 0 placeholder)
  list(GET piece 1 file)
  web_text(text ${file})
  string(REPLACE "__${placeholder}__" "${text}" page "${page}")
endforeach()
web_text(sig sig.html)
string(REPLACE "__SIG__" "${sig}" page "${page}")

# The first line asks the browser to compile every function of the script while it reads it, off
# the main thread, rather than each on the main thread when it is first called (the first view
# calls a good part of them).
set(script "//# allFunctionsCalledOnLoad\n")
foreach(file IN LISTS MAIN_SCRIPTS)
  web_text(code ${file})
  string(APPEND script "${code}\n;\n")
endforeach()

# The values; none of them holds a placeholder.
set(value_TITLE "${appTitle}")
set(value_VERSION "${APP_VERSION}")
set(value_APPID "${appID}")
set(value_DATA "null")
set(value_PARTS "null")
foreach(placeholder IN ITEMS TITLE VERSION APPID DATA PARTS)
  string(REPLACE "__${placeholder}__" "${value_${placeholder}}" page "${page}")
  string(REPLACE "__${placeholder}__" "${value_${placeholder}}" script "${script}")
endforeach()
# The browser may keep the script for as long as it likes: it holds nothing of a run.
if(script MATCHES "__[A-Z]+__")
  message(FATAL_ERROR "the window's script holds a placeholder: ${CMAKE_MATCH_0}")
endif()
string(SHA256 digest "${script}")
string(SUBSTRING "${digest}" 0 16 digest)
set(script_path "/main.${digest}.js")
string(REPLACE "__MAINJS__" "${script_path}" page "${page}")

string(FIND "${page}" "__TOKEN__" at)
string(FIND "${page}" "__TOKEN__" last REVERSE)
if(at EQUAL -1 OR NOT at EQUAL last)
  message(FATAL_ERROR "the main page must hold __TOKEN__ exactly once")
endif()
string(SUBSTRING "${page}" 0 ${at} before)
math(EXPR rest "${at} + 9")
string(SUBSTRING "${page}" ${rest} -1 after)

byte_array(before_array mainPageBefore "${before}")
byte_array(after_array mainPageAfter "${after}")
byte_array(script_array mainScript "${script}")
byte_array(path_array mainScriptPath "${script_path}")
set(body "// Generated at build time from web/; do not edit.\n#include <string_view>\nnamespace web {\n")
string(APPEND body "${before_array}${after_array}${script_array}${path_array}}\n")
file(WRITE "${OUT}.new" "${body}")
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.new")
