# The real executable in desktop mode under a virtual display, watched through the X server.
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
pkg_check_modules(XTST REQUIRED IMPORTED_TARGET xtst)
add_executable(startup_smoke ${CMAKE_CURRENT_SOURCE_DIR}/smoke/startup_smoke.cpp)
target_compile_options(startup_smoke PRIVATE ${ZORV_WARNINGS})
# The accessibility tree is read by a small script beside the driver (python3-gi, Atspi).
target_compile_definitions(startup_smoke PRIVATE
  ZORV_ATSPI_READER="${CMAKE_CURRENT_SOURCE_DIR}/smoke/atspi_read.py")
target_include_directories(startup_smoke PRIVATE ${CMAKE_SOURCE_DIR}/src ${ZORV_GENERATED_DIR})
target_link_libraries(startup_smoke PRIVATE PkgConfig::X11 PkgConfig::XTST PkgConfig::PLIST)
add_dependencies(startup_smoke zorv-block zorv_shell_gtk)
add_test(NAME startup_smoke_xvfb
  COMMAND ${CMAKE_SOURCE_DIR}/scripts/virtual-display -s "-screen 0 1600x1200x24" $<TARGET_FILE:startup_smoke> $<TARGET_FILE:zorv-block>)
# GTK and WebKit keep caches for the life of the process; they are no leaks of ours.
set_tests_properties(startup_smoke_xvfb PROPERTIES TIMEOUT 300
  ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1;WEBKIT_DISABLE_COMPOSITING_MODE=1;LIBGL_ALWAYS_SOFTWARE=1")
