# The Windows build's programs and installer: tolvik.exe as a windowless GUI program with its icon,
# version record and manifest; tolvik-quit.exe, which the installer runs to end a running copy; the
# per-user installer tolvik-setup.exe (NSIS); and the stub browser of the Wine program tests.
enable_language(RC)

set(windows_dir "${CMAKE_SOURCE_DIR}/installer/windows")
string(REPLACE "." "," TOLVIK_VERSION_COMMAS "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
set(TOLVIK_VERSION_QUAD "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
set(TOLVIK_ICON "${windows_dir}/tolvik.ico")

# Icon, version record and manifest of one program; `file_name` is its name without ".exe".
function(tolvik_windows_resources target file_name description)
  set(TOLVIK_FILE_NAME "${file_name}")
  set(TOLVIK_FILE_DESCRIPTION "${description}")
  set(out "${CMAKE_BINARY_DIR}/resources/${file_name}")
  set(TOLVIK_MANIFEST "${out}/program.manifest")
  configure_file("${windows_dir}/tolvik.manifest" "${TOLVIK_MANIFEST}" @ONLY)
  configure_file("${windows_dir}/tolvik.rc.in" "${out}/program.rc" @ONLY)
  set_source_files_properties("${out}/program.rc" PROPERTIES OBJECT_DEPENDS "${TOLVIK_ICON};${TOLVIK_MANIFEST}")
  target_sources(${target} PRIVATE "${out}/program.rc")
  set_target_properties(${target} PROPERTIES OUTPUT_NAME "${file_name}")
  # No console window; the C++ runtime, threads and zlib inside the file.
  target_link_options(${target} PRIVATE -mwindows -static)
endfunction()

tolvik_windows_resources(tolvik tolvik "Tolvik")

add_executable(tolvik_quit "${windows_dir}/tolvik_quit.cpp" $<TARGET_OBJECTS:tolvik_identity>)
target_link_libraries(tolvik_quit PRIVATE tolvik_lib)
tolvik_windows_resources(tolvik_quit tolvik-quit "Tolvik: ends a running copy before it is updated or removed")

# The installer holds stripped copies of both programs.
find_program(TOLVIK_MAKENSIS makensis REQUIRED)
set(stage "${CMAKE_BINARY_DIR}/installer-files")
set(setup_exe "${CMAKE_BINARY_DIR}/tolvik-setup.exe")
add_custom_command(
  OUTPUT "${setup_exe}"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${stage}"
  COMMAND ${CMAKE_STRIP} -o "${stage}/tolvik.exe" $<TARGET_FILE:tolvik>
  COMMAND ${CMAKE_STRIP} -o "${stage}/tolvik-quit.exe" $<TARGET_FILE:tolvik_quit>
  COMMAND ${TOLVIK_MAKENSIS} -V2 -INPUTCHARSET UTF8
          -DVERSION=${PROJECT_VERSION} -DVERSION_QUAD=${TOLVIK_VERSION_QUAD} -DSITE=${TOLVIK_SITE_BASE}
          -DPROGRAM=${stage}/tolvik.exe -DQUIT=${stage}/tolvik-quit.exe -DICON=${TOLVIK_ICON}
          -DOUTFILE=${setup_exe} "${windows_dir}/tolvik.nsi"
  DEPENDS tolvik tolvik_quit "${windows_dir}/tolvik.nsi" "${TOLVIK_ICON}" "${windows_dir}/welcome.bmp"
  COMMENT "Making the installer tolvik-setup.exe" VERBATIM)
add_custom_target(tolvik_setup ALL DEPENDS "${setup_exe}")

# The stub browser of the Wine program tests (tests/windows): logs its arguments and makes a small
# PDF when asked. Built with every Windows build, since those tests need no other test target.
add_executable(msedge_stub "${CMAKE_SOURCE_DIR}/tests/windows/msedge_stub.cpp")
set_target_properties(msedge_stub PROPERTIES OUTPUT_NAME msedge RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests/windows")
target_compile_definitions(msedge_stub PRIVATE UNICODE _UNICODE WIN32_LEAN_AND_MEAN)
target_link_libraries(msedge_stub PRIVATE shell32)
target_link_options(msedge_stub PRIVATE -mwindows -static)
