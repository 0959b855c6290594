# The Safari bridge: a shared library of its own with two C functions, linked by everything that
# links the core.
add_library(safari_bridge SHARED ${CMAKE_SOURCE_DIR}/src/safari_services/bridge/safari_bridge.cpp)
target_include_directories(safari_bridge PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_compile_options(safari_bridge PRIVATE ${ZORV_WARNINGS} -fvisibility=hidden)
target_compile_definitions(safari_bridge PRIVATE ZORV_SAFARI_BRIDGE_BUILD)
target_link_options(safari_bridge PRIVATE -Wl,-z,defs)
set_target_properties(safari_bridge PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
target_link_libraries(zorv_core PUBLIC safari_bridge)

# The maker's Apple developer team: Safari keys its extensions by bundle identifier and team.
set(ZORV_APPLE_TEAM_ID "R4ZV8KD2QM" CACHE STRING "Apple developer team identifier of the extension's maker")
target_compile_definitions(zorv_core PRIVATE ZORV_APPLE_TEAM_ID="${ZORV_APPLE_TEAM_ID}")
