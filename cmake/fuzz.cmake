# The libFuzzer targets of tests/fuzz/ (clang; a build folder of their own). Each one's seeds in
# tests/fuzz/corpus/<name>/ are replayed as a test; `cmake --build <folder> --target fuzz` fuzzes
# each target for TOLVIK_FUZZ_SECONDS and merges what widens coverage into its seeds.
set(TOLVIK_FUZZ_SECONDS 60 CACHE STRING "Seconds that the fuzz target fuzzes each target")
set(TOLVIK_TEST_PREFIX "fuzz/" CACHE STRING "Prefix of the CTest names of this tree's tests")
enable_testing()
file(GLOB fuzz_sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/fuzz/*_fuzz.cpp")
add_custom_target(fuzz)
foreach(src IN LISTS fuzz_sources)
  get_filename_component(target ${src} NAME_WE)
  string(REGEX REPLACE "_fuzz$" "" name "${target}")
  add_executable(${target} ${src} $<TARGET_OBJECTS:tolvik_identity>)
  target_link_libraries(${target} PRIVATE tolvik_lib)
  target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  set(seeds "${CMAKE_SOURCE_DIR}/tests/fuzz/corpus/${name}")
  # -runs=0: every seed once, no new inputs. A crash, a sanitizer report or a broken check fails it.
  add_test(NAME "${TOLVIK_TEST_PREFIX}${name}"
           COMMAND "${CMAKE_SOURCE_DIR}/scripts/isolated.sh" $<TARGET_FILE:${target}> -runs=0 "${seeds}")
  set(found "${CMAKE_BINARY_DIR}/fuzz-found/${name}")
  add_custom_target(fuzz_${name}
    COMMAND ${CMAKE_COMMAND} -E make_directory "${found}"
    COMMAND "${CMAKE_SOURCE_DIR}/scripts/isolated.sh" $<TARGET_FILE:${target}> -max_total_time=${TOLVIK_FUZZ_SECONDS}
            -artifact_prefix=${found}/ "${found}" "${seeds}"
    COMMAND $<TARGET_FILE:${target}> -set_cover_merge=1 "${seeds}" "${found}"
    DEPENDS ${target} USES_TERMINAL VERBATIM)
  add_dependencies(fuzz fuzz_${name})
endforeach()
