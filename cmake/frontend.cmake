# The front end: Vite builds frontend/ into the tree's own dist/, then embed_assets.mjs turns that
# into the asset table that zorv_core compiles in. Both run again when a front-end source changes.
# Each tree has its own dist/, so trees built side by side never empty each other's.

find_program(ZORV_NODE node REQUIRED)

set(ZORV_FRONTEND_DIR ${CMAKE_SOURCE_DIR}/frontend)
set(ZORV_DIST_DIR ${CMAKE_BINARY_DIR}/dist)
set(ZORV_VITE ${ZORV_FRONTEND_DIR}/node_modules/vite/bin/vite.js)
if(NOT EXISTS ${ZORV_VITE})
  message(FATAL_ERROR "frontend/node_modules is missing: run scripts/bootstrap first")
endif()

file(GLOB_RECURSE ZORV_FRONTEND_SOURCES CONFIGURE_DEPENDS
  ${ZORV_FRONTEND_DIR}/src/* ${ZORV_FRONTEND_DIR}/public/*)
list(APPEND ZORV_FRONTEND_SOURCES
  ${ZORV_FRONTEND_DIR}/index.html ${ZORV_FRONTEND_DIR}/vite.config.js
  ${ZORV_FRONTEND_DIR}/package.json ${ZORV_FRONTEND_DIR}/package-lock.json)

set(ZORV_ASSET_TABLE ${CMAKE_BINARY_DIR}/generated/app_config/asset_table.cpp)
set(ZORV_FRONTEND_STAMP ${CMAKE_BINARY_DIR}/generated/frontend.stamp)

# The table is a byproduct so that an unchanged table (the generator leaves it alone) causes
# no recompilation.
add_custom_command(
  OUTPUT ${ZORV_FRONTEND_STAMP} ${ZORV_DIST_DIR}/index.html
  BYPRODUCTS ${ZORV_ASSET_TABLE}
  COMMAND ${ZORV_NODE} ${ZORV_VITE} build --logLevel warn --outDir ${ZORV_DIST_DIR} --emptyOutDir
  COMMAND ${ZORV_NODE} ${CMAKE_SOURCE_DIR}/cmake/embed_assets.mjs
          ${ZORV_DIST_DIR} ${CMAKE_SOURCE_DIR}/icons/32x32.png ${ZORV_ASSET_TABLE}
  COMMAND ${CMAKE_COMMAND} -E touch ${ZORV_FRONTEND_STAMP}
  WORKING_DIRECTORY ${ZORV_FRONTEND_DIR}
  DEPENDS ${ZORV_FRONTEND_SOURCES} ${CMAKE_SOURCE_DIR}/cmake/embed_assets.mjs
          ${CMAKE_SOURCE_DIR}/icons/32x32.png
  COMMENT "Building the front end and its asset table"
  VERBATIM)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/generated/app_config)
add_custom_target(zorv_frontend DEPENDS ${ZORV_FRONTEND_STAMP})

target_sources(zorv_core PRIVATE ${ZORV_ASSET_TABLE})
add_dependencies(zorv_core zorv_frontend)
