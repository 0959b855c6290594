# Browser tests of the front end: Debian's Chromium driven by playwright-core (tests/e2e), the page
# served from the embedded asset table and its bridge answered by the real dispatcher through
# zorv-block-test-host. Included after test_host.cmake, which defines that program.
if(TARGET zorv-block-test-host AND EXISTS ${CMAKE_SOURCE_DIR}/tests/e2e/node_modules/playwright-core)
  file(GLOB ZORV_E2E_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/e2e/*.test.mjs)
  foreach(test_file ${ZORV_E2E_TESTS})
    get_filename_component(test_name ${test_file} NAME_WE)
    add_test(NAME e2e.${test_name} COMMAND ${ZORV_NODE} --test --test-concurrency=1 ${test_file}
             WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/tests/e2e)
    # The limit only ends a hung suite: every wait in a suite is for a state, and at load 40 the
    # longest suite took six minutes.
    set_tests_properties(e2e.${test_name} PROPERTIES
      TIMEOUT 1800
      PROCESSORS 2
      ENVIRONMENT "ZORV_TEST_HOST=$<TARGET_FILE:zorv-block-test-host>;ZORV_APP_VERSION=${PROJECT_VERSION};ZORV_BLOCK_EXE=$<TARGET_FILE:zorv-block>;ZORV_E2E_ARTIFACTS=${CMAKE_BINARY_DIR}/e2e-artifacts")
  endforeach()
elseif(NOT EXISTS ${CMAKE_SOURCE_DIR}/tests/e2e/node_modules/playwright-core)
  message(WARNING "tests/e2e/node_modules is missing (run scripts/bootstrap): browser tests are not registered")
endif()
