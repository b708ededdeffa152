# Proves how the suite reports skipped cases: runs the probe program's cases in a ctest of their
# own, registered as the suite registers its programs (SKIP_RETURN_CODE), and checks that a
# program with a skipped case is reported as skipped, never as passed, that a failure beside a
# skip still fails, and that the summary scripts/test prints names each skipped case and its reason.
#   cmake -DCTEST=... -DPROBE=... -DSKIP_CODE=... -DSUMMARY=... -DWORK=... -P SkipReportingCheck.cmake
foreach(variable CTEST PROBE SKIP_CODE SUMMARY WORK)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "${variable} is not set")
  endif()
endforeach()

# entry, cases run, what ctest must report
set(cases
  "passes|Probe.Passes|Passed"
  "skips|Probe.Skips|Skipped"
  "passesAndSkips|Probe.Passes:Probe.Skips|Skipped"
  "skipsAndFails|Probe.Skips:Probe.Fails|Failed")

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
set(testfile "")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 entry)
  list(GET fields 1 filter)
  string(APPEND testfile "add_test(${entry} \"${PROBE}\" \"--gtest_filter=${filter}\")\n"
                         "set_tests_properties(${entry} PROPERTIES SKIP_RETURN_CODE ${SKIP_CODE})\n")
endforeach()
file(WRITE "${WORK}/CTestTestfile.cmake" "${testfile}")

execute_process(COMMAND "${CTEST}" --timeout 120 WORKING_DIRECTORY "${WORK}"
                OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE result)
if(result EQUAL 0)
  message(FATAL_ERROR "ctest passed a run with a failing case:\n${output}")
endif()

set(problems "")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 entry)
  list(GET fields 2 expected)
  if(NOT output MATCHES "Test +#[0-9]+: ${entry} \\.* *(\\*\\*\\*)?([A-Za-z]+)")
    string(APPEND problems "${entry}: no result line\n")
  elseif(NOT CMAKE_MATCH_2 STREQUAL expected)
    string(APPEND problems "${entry}: ${CMAKE_MATCH_2}, expected ${expected}\n")
  endif()
endforeach()

execute_process(COMMAND "${CMAKE_COMMAND}" -DLOG=${WORK}/Testing/Temporary/LastTest.log -P "${SUMMARY}"
                OUTPUT_VARIABLE summaryOut ERROR_VARIABLE summary RESULT_VARIABLE summaryResult)
string(APPEND summary "${summaryOut}")
foreach(entry skips passesAndSkips skipsAndFails)
  if(NOT summary MATCHES "\n  ${entry}\n    Probe\\.Skips: the probe's part is missing\n")
    string(APPEND problems "summary does not list ${entry}'s skipped case with its reason\n")
  endif()
endforeach()
if(summary MATCHES "\n  passes\n" OR summary MATCHES "second line")
  string(APPEND problems "summary lists more than the skipped cases' reasons\n")
endif()

if(problems)
  message(FATAL_ERROR "${problems}\nctest said:\n${output}\nsummary:\n${summary}")
endif()
message(STATUS "skips reported as skipped, failures as failed, summary lists each skip")
