# The headless shell backs the unit tests.
target_link_libraries(zorv_tests PRIVATE zorv_shell_headless)
