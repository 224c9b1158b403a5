# The tests of this tree as CTest tests. Each C++ test is a test of its own; on Linux every test
# runs through scripts/isolated.sh, in a network namespace and temporary folder of its own, so
# tests that start Tolvik on its fixed port run side by side. The long suites carry a COST, so that
# a parallel run starts them first (after one run CTest also knows each test's own time).
include(GoogleTest)
set(TOLVIK_TEST_PREFIX "" CACHE STRING "Prefix of the CTest names of this tree's tests (a tree of the whole run)")
set(TOLVIK_TEST_FILTER "" CACHE STRING "GoogleTest filter of the C++ tests this tree runs (empty: all)")
set(isolated "${CMAKE_SOURCE_DIR}/scripts/isolated.sh")

if(CMAKE_CROSSCOMPILING)
  # Under Wine, in a fresh prefix and network namespace of its own (scripts/wine-run.sh): one test
  # for the whole C++ suite, since each run pays for a new prefix. Left out: the test that moves
  # forty mebibytes through a socket, which Wine's socket layer makes slow; it runs on Linux.
  add_test(NAME "${TOLVIK_TEST_PREFIX}tolvik_tests"
           COMMAND "${CMAKE_SOURCE_DIR}/scripts/wine-run.sh" $<TARGET_FILE:tolvik_tests> --gtest_brief=1
                   "--gtest_filter=-Server.OversizedBodyGetsTheBadInputMessageNotADroppedConnection")
  # The Windows program with a stub Edge, and its installer.
  add_test(NAME "${TOLVIK_TEST_PREFIX}program" COMMAND "${CMAKE_SOURCE_DIR}/tests/windows/wine_test.sh")
  set_tests_properties("${TOLVIK_TEST_PREFIX}tolvik_tests" "${TOLVIK_TEST_PREFIX}program" PROPERTIES
    COST 100 TIMEOUT 1200 ENVIRONMENT "TOLVIK_WINDOWS_BUILD=${CMAKE_BINARY_DIR}")
  return()
endif()

set(sanitizer_env)
if(TOLVIK_SANITIZE)
  list(APPEND sanitizer_env ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1)
endif()
if(TOLVIK_TSAN)
  # A reported race fails the test.
  list(APPEND sanitizer_env "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=${CMAKE_SOURCE_DIR}/tests/tsan.supp")
endif()
set_property(TARGET tolvik_tests PROPERTY CROSSCOMPILING_EMULATOR "${isolated};env;${sanitizer_env}")
gtest_discover_tests(tolvik_tests TEST_PREFIX "${TOLVIK_TEST_PREFIX}" TEST_FILTER "${TOLVIK_TEST_FILTER}"
                     DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)

if(TOLVIK_SANITIZE OR TOLVIK_TSAN)
  return()
endif()

# The page modules, each file under two time zones.
file(GLOB web_tests CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/web/*.test.js")
foreach(file IN LISTS web_tests)
  get_filename_component(name "${file}" NAME_WE)
  foreach(zone IN ITEMS Asia/Jerusalem UTC)
    add_test(NAME "web/${zone}/${name}" COMMAND env TZ=${zone} node --test "${file}"
             WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}")
  endforeach()
endforeach()

# The pages in Chromium, each file a test of its own with its own Tolvik.
file(GLOB browser_tests CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/browser/*.test.js")
foreach(file IN LISTS browser_tests)
  get_filename_component(name "${file}" NAME_WE)
  add_test(NAME "browser/${name}" COMMAND "${isolated}" env "TOLVIK_BIN=$<TARGET_FILE:tolvik>" node --test "${file}"
           WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}")
  set_tests_properties("browser/${name}" PROPERTIES TIMEOUT 1200 COST 30 PROCESSORS 2)
endforeach()
if(TEST browser/heartbeat)
  set_tests_properties(browser/heartbeat PROPERTIES COST 300)
endif()

# The Debian package: made from this tree, checked, unpacked into a throw-away root and started.
add_test(NAME package COMMAND "${isolated}" env TOLVIK_PACKAGE_BUILT=1 "${CMAKE_SOURCE_DIR}/tests/package/package_test.sh"
         WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}")
set_tests_properties(package PROPERTIES TIMEOUT 1200 COST 60)
