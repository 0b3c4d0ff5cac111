# Run by ctest before the tests (the test include file of korvex_suite_tests): lists the test program's tests and
# adds one test per suite, each running the whole suite in one process; a suite named in `split` (or every suite,
# with "*") gets one test per test instead; a suite named in `serial` runs while no other test runs (its tests
# start or end processes by names the program's other tests look for).
#
# A suite (or a test of a split suite) passes only when the test program exits with status 0 and its summary says that
# all of its tests ran (see run-suite.sh). A failed test or a sanitizer report fails it whatever the status; a skipped test does not.
function(korvex_add_suite_tests program workdir per_test_timeout split serial)
  if(NOT EXISTS "${program}")
    add_test("${program}_NOT_BUILT" "${program}")
    return()
  endif()
  execute_process(COMMAND "${program}" --gtest_list_tests
                  WORKING_DIRECTORY "${workdir}"
                  OUTPUT_VARIABLE listing
                  RESULT_VARIABLE result
                  TIMEOUT 120)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Listing the tests of ${program} failed (${result}):\n${listing}")
  endif()
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(suite "")
  set(suites "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ ]+)\\.( |$)")
      set(suite "${CMAKE_MATCH_1}")
      if(NOT suite MATCHES "^DISABLED_")
        list(APPEND suites "${suite}")
        set(count_${suite} 0)
        set(tests_${suite} "")
      endif()
    elseif(line MATCHES "^  ([A-Za-z_][^ ]*)")
      # Taken before any other MATCHES clears it.
      set(test "${CMAKE_MATCH_1}")
      if(NOT suite STREQUAL "" AND NOT suite MATCHES "^DISABLED_" AND NOT test MATCHES "^DISABLED_")
        math(EXPR count_${suite} "${count_${suite}} + 1")
        list(APPEND tests_${suite} "${test}")
      endif()
    endif()
  endforeach()
  foreach(suite IN LISTS suites)
    if(count_${suite} EQUAL 0)
      continue()
    endif()
    list(FIND split "${suite}" split_index)
    if(split_index GREATER -1 OR split STREQUAL "*")
      foreach(test IN LISTS tests_${suite})
        # The same runner as a whole suite's: status 0 alone would pass a process that ended before the summary.
        add_test("${suite}.${test}" bash "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/run-suite.sh" 1 "${program}"
                 "--gtest_filter=${suite}.${test}")
        set_tests_properties("${suite}.${test}" PROPERTIES WORKING_DIRECTORY "${workdir}"
                             TIMEOUT "${per_test_timeout}")
        list(FIND serial "${suite}" serial_index)
        if(serial_index GREATER -1)
          set_tests_properties("${suite}.${test}" PROPERTIES RUN_SERIAL TRUE)
        endif()
      endforeach()
    else()
      math(EXPR timeout "${per_test_timeout} * ${count_${suite}}")
      # The runner passes the suite only on status 0 with a summary that counts every test it ran, skipped ones
      # included; the output is still read for a failed test or a sanitizer report.
      add_test("${suite}" bash "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/run-suite.sh" "${count_${suite}}" "${program}"
               "--gtest_filter=${suite}.*")
      set_tests_properties("${suite}" PROPERTIES WORKING_DIRECTORY "${workdir}" TIMEOUT "${timeout}"
                           FAIL_REGULAR_EXPRESSION "\\[  FAILED  \\]|ERROR: [A-Za-z]+Sanitizer|runtime error:")
      list(FIND serial "${suite}" serial_index)
      if(serial_index GREATER -1)
        set_tests_properties("${suite}" PROPERTIES RUN_SERIAL TRUE)
      endif()
    endif()
  endforeach()
endfunction()
