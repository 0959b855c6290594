# The two shell backends: headless (a static library for the tests) and GTK (a module that the
# executable loads at run time in desktop mode only).
file(GLOB ZORV_SHELL_HEADLESS_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/platform/shell/headless/*.cpp)
add_library(zorv_shell_headless STATIC ${ZORV_SHELL_HEADLESS_SOURCES})
target_compile_options(zorv_shell_headless PRIVATE ${ZORV_WARNINGS})
target_link_libraries(zorv_shell_headless PUBLIC zorv_core)

# The module links no core code: it reaches the core only through the backend interface, so the
# process keeps one logger and one copy of every process-wide value.
pkg_check_modules(GTK_WEBKIT REQUIRED IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1)
file(GLOB ZORV_SHELL_GTK_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/platform/shell/gtk/*.cpp)
add_library(zorv_shell_gtk MODULE ${ZORV_SHELL_GTK_SOURCES})
# Beside the executable, where the loader looks for it. GtkStatusIcon is deprecated in GTK 3 but is what its status-bar icon is.
target_compile_options(zorv_shell_gtk PRIVATE ${ZORV_WARNINGS} -Wno-deprecated-declarations)
# The module's copies of the standard library's inline functions are what WebKit binds to at run
# time; checked for vptrs, they fault on WebKit's own objects, which carry no type information.
# Window sizes come from pages as doubles; the float-to-int check (not part of "undefined")
# catches a cast that leaves int's range.
if(ZORV_SANITIZE)
  target_compile_options(zorv_shell_gtk PRIVATE -fno-sanitize=vptr -fsanitize=float-cast-overflow)
endif()
target_include_directories(zorv_shell_gtk PRIVATE ${CMAKE_SOURCE_DIR}/src ${ZORV_GENERATED_DIR})
target_link_libraries(zorv_shell_gtk PRIVATE PkgConfig::GTK_WEBKIT nlohmann_json::nlohmann_json)
target_link_options(zorv_shell_gtk PRIVATE -Wl,-z,defs)
set_target_properties(zorv_shell_gtk PROPERTIES
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}
  CXX_VISIBILITY_PRESET hidden)
add_dependencies(zorv-block zorv_shell_gtk)
