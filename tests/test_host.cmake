# The real dispatcher on the headless shell, spoken to in JSON lines (tests/test_host/test_host.cpp).
add_executable(zorv-block-test-host ${CMAKE_CURRENT_SOURCE_DIR}/test_host/test_host.cpp
                                    ${CMAKE_CURRENT_SOURCE_DIR}/support/fake_tool.cpp
                                    ${CMAKE_CURRENT_SOURCE_DIR}/support/temp_dir.cpp)
target_compile_options(zorv-block-test-host PRIVATE ${ZORV_WARNINGS})
target_include_directories(zorv-block-test-host PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(zorv-block-test-host PRIVATE zorv_shell_headless zorv_core)
# The 1.x clean-up's administrator requests go to the fake osascript under the root.
target_compile_definitions(zorv-block-test-host PRIVATE ZORV_FAKE_TOOL="$<TARGET_FILE:zorv-fake-tool>")
add_dependencies(zorv-block-test-host zorv-fake-tool)
set_target_properties(zorv-block-test-host PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
add_dependencies(zorv_tests zorv-block-test-host)
target_compile_definitions(zorv_tests PRIVATE ZORV_TEST_HOST="$<TARGET_FILE:zorv-block-test-host>")
