# The fake outside programs tests install in place of "/usr/bin/open" and "osascript".
add_executable(zorv-fake-tool ${CMAKE_CURRENT_SOURCE_DIR}/fakes/fake_tool/fake_tool.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/fakes/fake_tool/admin_request.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/fakes/fake_tool/fake_browsers.cpp)
target_compile_options(zorv-fake-tool PRIVATE ${ZORV_WARNINGS})
target_link_libraries(zorv-fake-tool PRIVATE nlohmann_json::nlohmann_json)
set_target_properties(zorv-fake-tool PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
add_dependencies(zorv_tests zorv-fake-tool)
target_compile_definitions(zorv_tests PRIVATE ZORV_FAKE_TOOL="$<TARGET_FILE:zorv-fake-tool>")
