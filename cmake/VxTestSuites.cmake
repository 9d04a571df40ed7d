# Run by CTest before the tests (a TEST_INCLUDE_FILES script of each test
# binary's folder): lists the binary's test suites and adds one CTest test per
# suite. A suite runs in one process, so the start-up of a sanitized binary is
# paid per suite, not per case, while ctest -j still spreads a binary's
# suites over the cores.
#
# Set by the wrapper vx_test() generates: VX_BINARY, VX_NAME, VX_LABEL,
# VX_TMP, VX_WORKDIR, VX_FIXTURES (the fixtures every test requires, a list
# that may be empty) and VX_LONG_SUITES (suites to start before the others:
# CTest starts the tests of the highest cost first while it has no measured
# times, as in a fresh clone).

if(NOT EXISTS "${VX_BINARY}")
  # Not built: one test that fails and says so.
  add_test("${VX_NAME}:not-built" "${VX_BINARY}")
  return()
endif()

execute_process(COMMAND "${VX_BINARY}" --gtest_list_tests
                WORKING_DIRECTORY "${VX_WORKDIR}"
                OUTPUT_VARIABLE listing ERROR_VARIABLE listing_errors
                RESULT_VARIABLE listing_result TIMEOUT 120)
if(NOT listing_result EQUAL 0)
  # Runs the whole binary, which shows why it cannot even list its tests.
  add_test("${VX_NAME}:cannot-list" "${VX_BINARY}")
  set_tests_properties("${VX_NAME}:cannot-list" PROPERTIES LABELS "${VX_LABEL}")
  return()
endif()

string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  # Suite lines start in the first column ("Suite." or "Prefix/Suite/0.  #
  # TypeParam = ..."); the cases below them are indented.
  if(line MATCHES "^[^ ]")
    string(REGEX REPLACE "#.*$" "" suite "${line}")
    string(STRIP "${suite}" suite)
    string(REGEX REPLACE "\\.$" "" suite "${suite}")
    if(suite STREQUAL "")
      continue()
    endif()
    set(test "${VX_NAME}:${suite}")
    add_test("${test}" "${VX_BINARY}" "--gtest_filter=${suite}.*" --gtest_brief=1)
    set_tests_properties("${test}" PROPERTIES
      LABELS "${VX_LABEL}"
      WORKING_DIRECTORY "${VX_WORKDIR}"
      ENVIRONMENT "VX_TEST_TMP=${VX_TMP}")
    # (CTest runs this script under the old policies: no IN_LIST.)
    list(FIND VX_LONG_SUITES "${suite}" long)
    if(NOT long EQUAL -1)
      set_tests_properties("${test}" PROPERTIES COST 1000)
    endif()
    if(NOT VX_FIXTURES STREQUAL "")
      set_tests_properties("${test}" PROPERTIES FIXTURES_REQUIRED "${VX_FIXTURES}")
    endif()
  endif()
endforeach()
