# One page text of web/ as the program embeds it: in a page, each <script src="..."></script>
# naming a file under WEB_DIR is replaced by a script element holding that file's text, so a
# page's script can live in files of one job each (a src that is a placeholder, __NAME__, is left
# for the page's assembly to fill); then the default site's address and host become
# SITE_BASE and SITE_HOST. Shared by embed.cmake and main_page.cmake.
function(web_text var file)
  file(READ "${WEB_DIR}/${file}" text)
  if(file MATCHES "\\.html$")
    string(REGEX MATCHALL "<script src=\"[^\"]+\"></script>" tags "${text}")
    foreach(tag IN LISTS tags)
      string(REGEX REPLACE "^<script src=\"([^\"]+)\"></script>$" "\\1" script "${tag}")
      if(script MATCHES "^__[A-Z]+__$")
        continue()
      endif()
      if(NOT EXISTS "${WEB_DIR}/${script}")
        message(FATAL_ERROR "${file} names ${script}, which is not in ${WEB_DIR}")
      endif()
      file(READ "${WEB_DIR}/${script}" code)
      string(REPLACE "${tag}" "<script>\n${code}</script>" text "${text}")
    endforeach()
  endif()
  string(REPLACE "https://tolvik.example/" "${SITE_BASE}" text "${text}")
  string(REPLACE "tolvik.example" "${SITE_HOST}" text "${text}")
  set(${var} "${text}" PARENT_SCOPE)
endfunction()
