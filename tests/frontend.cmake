# The front end's own unit tests run under Node's test runner, each file in its own process.
file(GLOB ZORV_FRONTEND_UNIT_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/frontend/tests/*.test.js)
foreach(test_file ${ZORV_FRONTEND_UNIT_TESTS})
  get_filename_component(test_name ${test_file} NAME_WE)
  add_test(NAME frontend.${test_name} COMMAND ${ZORV_NODE} --test ${test_file}
           WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/frontend)
endforeach()
