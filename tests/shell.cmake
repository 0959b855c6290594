# The headless shell backs the unit tests.
target_link_libraries(zorv_tests PRIVATE zorv_shell_headless)

# The real GTK module in a real window under a virtual display.
add_executable(shell_smoke ${CMAKE_CURRENT_SOURCE_DIR}/smoke/shell_smoke.cpp)
target_compile_options(shell_smoke PRIVATE ${ZORV_WARNINGS})
target_link_libraries(shell_smoke PRIVATE zorv_core)
add_dependencies(shell_smoke zorv_shell_gtk)
add_test(NAME shell_smoke_gtk
  COMMAND ${CMAKE_SOURCE_DIR}/scripts/virtual-display -s "-screen 0 1280x1024x24"
          $<TARGET_FILE:shell_smoke> $<TARGET_FILE:zorv_shell_gtk> ${CMAKE_BINARY_DIR}/artifacts/shell-smoke.png)
# GTK and WebKit keep caches for the life of the process; they are no leaks of ours.
set_tests_properties(shell_smoke_gtk PROPERTIES TIMEOUT 300 PROCESSORS 2
  ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1;WEBKIT_DISABLE_COMPOSITING_MODE=1;LIBGL_ALWAYS_SOFTWARE=1")

# Host and clean-up mode must not pay for the window system: the executable links none of it.
add_test(NAME executable_links_no_window_system
  COMMAND sh -c "! readelf -d \"$1\" | grep -E 'NEEDED.*(libgtk|libgdk|libwebkit|libjavascriptcore)'" sh $<TARGET_FILE:zorv-block>)
