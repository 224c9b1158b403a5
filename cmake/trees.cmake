# The whole test run from one build folder: the trees below are configured by their presets of
# CMakePresets.json, built inside this one (one build command, whose jobs they share), and their
# tests join this tree's CTest run under their names:
#   asan/     the C++ tests under AddressSanitizer with UndefinedBehaviorSanitizer
#   tsan/     the C++ tests under ThreadSanitizer
#   fuzz/     the libFuzzer targets (clang), their seeds replayed
#   windows/  the cross-built Windows program and tests, run under Wine
include(ExternalProject)
set(trees_file "${CMAKE_BINARY_DIR}/trees.cmake")
file(WRITE "${trees_file}" "")
foreach(name IN ITEMS asan tsan fuzz windows)
  ExternalProject_Add(tree_${name}
    SOURCE_DIR "${CMAKE_SOURCE_DIR}"
    BINARY_DIR "${CMAKE_BINARY_DIR}/${name}"
    CONFIGURE_COMMAND ${CMAKE_COMMAND} -S "${CMAKE_SOURCE_DIR}" -B "${CMAKE_BINARY_DIR}/${name}" --preset ${name}
                      "-DTOLVIK_TEST_PREFIX=${name}/" "-DCMAKE_UNITY_BUILD=${CMAKE_UNITY_BUILD}"
    BUILD_ALWAYS TRUE
    INSTALL_COMMAND ""
    TEST_COMMAND "")
  file(APPEND "${trees_file}" "subdirs(\"${CMAKE_BINARY_DIR}/${name}\")\n")
endforeach()
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${trees_file}")
