# Writes a ctest file with one test per GoogleTest suite of TEST_EXECUTABLE, read from its
# --gtest_list_tests (no case runs). Run after every link of the test program: one process per
# suite instead of one per case, since a sanitizer-built process costs about a second to start.
#   cmake -D TEST_EXECUTABLE=... -D CTEST_FILE=... -D WORKING_DIR=... -D TIMEOUT=... -P gtest_suites.cmake
execute_process(COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${TEST_EXECUTABLE} --gtest_list_tests failed (${status}): ${errors}")
endif()

set(content "")
# A suite line starts in the first column and ends its name with a dot; case lines are indented
# (and may carry a parameter's text, which is why the listing is not split into a list).
string(REGEX MATCHALL "(^|\n)[^ \n#][^ \n]*\\." suite_lines "${listing}")
foreach(line IN LISTS suite_lines)
  string(STRIP "${line}" line)
  string(REGEX REPLACE "\\.$" "" suite "${line}")
  if(suite MATCHES "^DISABLED_")
    continue()
  endif()
  string(APPEND content
    "add_test([=[${suite}]=] [=[${TEST_EXECUTABLE}]=] [=[--gtest_filter=${suite}.*]=])\n"
    "set_tests_properties([=[${suite}]=] PROPERTIES WORKING_DIRECTORY [=[${WORKING_DIR}]=]\n"
    "  TIMEOUT ${TIMEOUT})\n")
endforeach()
if(content STREQUAL "")
  message(FATAL_ERROR "${TEST_EXECUTABLE} lists no suite")
endif()
file(WRITE "${CTEST_FILE}" "${content}")
