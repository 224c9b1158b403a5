# Assembles the main window's page at build time, as fillPage does at run time with no data and no
# parts, leaving only the run token: writes one C++ source holding the page before and after it.
# Called with WEB_DIR, OUT, SITE_BASE, SITE_HOST, APP_VERSION and IDENTITY (the source of the
# identity constants, where appID and appTitle are read).
include("${CMAKE_CURRENT_LIST_DIR}/web_text.cmake")

function(image_address var file)
  find_program(BASE64 base64 REQUIRED)
  execute_process(COMMAND "${BASE64}" -w0 "${WEB_DIR}/${file}" OUTPUT_VARIABLE encoded RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "base64 of ${file} failed")
  endif()
  set(${var} "data:image/png;base64,${encoded}" PARENT_SCOPE)
endfunction()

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
# The shared pieces; none of them holds a placeholder of this pass.
foreach(piece IN ITEMS "BASEHTML;base.html" "BASECSS;base.css" "BASEJS;base.js" "CORE;core.js"
                       "SHEET;sheet.js" "SHEETWIN;sheet_window.js")
  list(GET piece 0 placeholder)
  list(GET piece 1 file)
  web_text(text ${file})
  string(REPLACE "__${placeholder}__" "${text}" page "${page}")
endforeach()
web_text(sig sig.html)
string(REPLACE "__SIG__" "${sig}" page "${page}")
# The values; none of them holds a placeholder.
image_address(value_EMBLEM emblem.png)
image_address(value_LOGO logo.png)
set(value_TITLE "${appTitle}")
set(value_VERSION "${APP_VERSION}")
set(value_APPID "${appID}")
set(value_DATA "null")
set(value_PARTS "null")
foreach(placeholder IN ITEMS EMBLEM LOGO TITLE VERSION APPID DATA PARTS)
  string(REPLACE "__${placeholder}__" "${value_${placeholder}}" page "${page}")
endforeach()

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
set(body "// Generated at build time from web/; do not edit.\n#include <string_view>\nnamespace web {\n")
string(APPEND body "${before_array}${after_array}}\n")
file(WRITE "${OUT}.new" "${body}")
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.new")
