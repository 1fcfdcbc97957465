# Run by CTest (hostbind_discover_tests in Hostbind.cmake writes the call):
# lists the tests of a GoogleTest executable and writes CTESTS_FILE, with one
# CTest entry per test suite, which runs the suite's tests in one process.
# Starting a process (GNUstep, the sanitizers' runtime and their exit scan)
# costs more than most tests; tests of one suite share their fixture anyway.
# The suites named in ISOLATED (regular expressions, matched against the
# whole suite name) get one entry, and one process, per test: tests whose
# state would leak into the next one.
#
# Each entry writes GoogleTest's JSON report into RESULTS_DIR/<target>/, from
# which scripts/test_report.py lists every test with its time.
#
# Suites whose name holds "WithoutDisplay" run with DISPLAY unset.
#
# Suites whose name holds "AloneOnTheDisplay" run with no other test beside
# them (CTest's RUN_SERIAL), and first (a high COST), so that the run need
# not wait for the tests in flight: tests that press where another test's
# window would take the press (the display has no window manager), and
# tests of activation, which rests on the input focus that another test's
# key window takes.
#
# Input variables: TARGET, EXECUTABLE, WORKING_DIR, RESULTS_DIR, CTESTS_FILE,
# SECONDS_PER_TEST, ISOLATED (a list).

function(hb_add_entry name filter timeout)
  string(REGEX REPLACE "[^A-Za-z0-9_.-]" "_" report "${name}")
  string(APPEND script
    "add_test([==[${TARGET}/${name}]==] [==[${EXECUTABLE}]==] [==[--gtest_filter=${filter}]==]"
    " [==[--gtest_output=json:${RESULTS_DIR}/${TARGET}/${report}.json]==])\n"
    "set_tests_properties([==[${TARGET}/${name}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIR}]==]"
    " TIMEOUT ${timeout} LABELS [==[${TARGET}]==])\n")
  # Suites named "...WithoutDisplay" prove that what they test needs no
  # display: their process runs with DISPLAY unset.
  if(name MATCHES "^[A-Za-z0-9_]*WithoutDisplay[A-Za-z0-9_]*(\\.|$)")
    string(APPEND script
      "set_tests_properties([==[${TARGET}/${name}]==] PROPERTIES ENVIRONMENT_MODIFICATION [==[DISPLAY=unset:]==])\n")
  endif()
  if(name MATCHES "^[A-Za-z0-9_]*AloneOnTheDisplay[A-Za-z0-9_]*(\\.|$)")
    string(APPEND script
      "set_tests_properties([==[${TARGET}/${name}]==] PROPERTIES RUN_SERIAL TRUE COST 100000)\n")
  endif()
  set(script "${script}" PARENT_SCOPE)
endfunction()

set(script "")
execute_process(COMMAND "${EXECUTABLE}" --gtest_list_tests
  WORKING_DIRECTORY "${WORKING_DIR}"
  TIMEOUT 60
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE listing_errors
  RESULT_VARIABLE listed)
if(NOT listed EQUAL 0)
  # An entry that fails and shows why, instead of tests that vanish.
  string(APPEND script
    "add_test([==[${TARGET}/NOT_LISTED]==] [==[${EXECUTABLE}]==] --gtest_list_tests)\n"
    "set_tests_properties([==[${TARGET}/NOT_LISTED]==] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIR}]==]"
    " WILL_FAIL TRUE TIMEOUT 60)\n")
  file(WRITE "${CTESTS_FILE}" "${script}")
  return()
endif()

# Only the names matter: brackets and semicolons of parameter texts must not
# make list elements.
string(REGEX REPLACE "[][;\\\\]" "_" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites)
set(suite "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([A-Za-z0-9_/]+)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND suites "${suite}")
    set(tests_of_${suite})
  elseif(suite AND line MATCHES "^  ([A-Za-z0-9_/]+)( .*)?$")
    list(APPEND tests_of_${suite} "${CMAKE_MATCH_1}")
  endif()
endforeach()

foreach(suite IN LISTS suites)
  set(isolated FALSE)
  foreach(pattern IN LISTS ISOLATED)
    if(suite MATCHES "^(${pattern})$")
      set(isolated TRUE)
    endif()
  endforeach()
  set(enabled)
  foreach(test IN LISTS tests_of_${suite})
    # GoogleTest skips disabled tests itself; an isolated one gets no entry.
    if(NOT suite MATCHES "^DISABLED_" AND NOT test MATCHES "^DISABLED_")
      list(APPEND enabled "${test}")
    endif()
  endforeach()
  if(NOT enabled)
    continue()
  endif()
  if(isolated)
    foreach(test IN LISTS enabled)
      hb_add_entry("${suite}.${test}" "${suite}.${test}" ${SECONDS_PER_TEST})
    endforeach()
  else()
    # A suite's time limit grows with its tests, up to a limit of its own: a
    # hung test still ends the run in good time.
    list(LENGTH enabled count)
    math(EXPR timeout "${SECONDS_PER_TEST} * ${count}")
    if(timeout GREATER 900)
      set(timeout 900)
    endif()
    if(timeout LESS SECONDS_PER_TEST)
      set(timeout ${SECONDS_PER_TEST})
    endif()
    hb_add_entry("${suite}" "${suite}.*" ${timeout})
  endif()
endforeach()
file(WRITE "${CTESTS_FILE}" "${script}")
