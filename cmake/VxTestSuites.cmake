# Run by CTest before the tests (a TEST_INCLUDE_FILES script of each test
# binary's folder): lists the binary's test suites and adds one CTest test per
# group of up to VX_SUITES_PER_TEST consecutive suites (named
# "binary:SuiteA+SuiteB+..."). A group runs in one process, so the start-up
# and exit of a sanitized binary (mapping its libraries, the leak check: about
# a tenth of a CPU-second for a binary with the GUI library) are paid per
# group, not per suite or case, while ctest -j still spreads a binary's
# groups over the cores. A long suite (VX_LONG_SUITES) stays a test of its
# own, started first.
#
# Set by the wrapper vx_test() generates: VX_BINARY, VX_NAME, VX_LABEL,
# VX_TMP, VX_WORKDIR, VX_FIXTURES (the fixtures every test requires, a list
# that may be empty), VX_LOCKED_SUITES (suites whose tests never run at the same
# time), VX_SUITES_PER_TEST and VX_LONG_SUITES (suites to start before the others:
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

if(NOT DEFINED VX_SUITES_PER_TEST)
  set(VX_SUITES_PER_TEST 4)
endif()

function(vx_add_suite_test suites)
  list(JOIN suites "+" joined)
  set(test "${VX_NAME}:${joined}")
  list(TRANSFORM suites APPEND ".*" OUTPUT_VARIABLE patterns)
  list(JOIN patterns ":" filter)
  add_test("${test}" "${VX_BINARY}" "--gtest_filter=${filter}" --gtest_brief=1)
  set_tests_properties("${test}" PROPERTIES
    LABELS "${VX_LABEL}"
    WORKING_DIRECTORY "${VX_WORKDIR}"
    ENVIRONMENT "VX_TEST_TMP=${VX_TMP}")
  if(NOT VX_FIXTURES STREQUAL "")
    set_tests_properties("${test}" PROPERTIES FIXTURES_REQUIRED "${VX_FIXTURES}")
  endif()
  foreach(suite IN LISTS suites)
    list(FIND VX_LOCKED_SUITES "${suite}" locked)
    if(NOT locked EQUAL -1)
      set_tests_properties("${test}" PROPERTIES RESOURCE_LOCK "${VX_NAME}:locked-suites")
      break()
    endif()
  endforeach()
endfunction()

string(REPLACE "\n" ";" lines "${listing}")
set(group "")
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
    # (CTest runs this script under the old policies: no IN_LIST.)
    list(FIND VX_LONG_SUITES "${suite}" long)
    if(NOT long EQUAL -1)
      vx_add_suite_test("${suite}")
      set_tests_properties("${VX_NAME}:${suite}" PROPERTIES COST 1000)
      continue()
    endif()
    list(APPEND group "${suite}")
    list(LENGTH group size)
    if(size GREATER_EQUAL VX_SUITES_PER_TEST)
      vx_add_suite_test("${group}")
      set(group "")
    endif()
  endif()
endforeach()
if(NOT group STREQUAL "")
  vx_add_suite_test("${group}")
endif()
