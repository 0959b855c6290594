# The block page lives in the resource folder, which is the executables' own folder
# (zorv-block and zorv-block-test-host are both built into the build root).
file(GLOB ZORV_BLOCK_PAGE_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/blocked/*)
foreach(file ${ZORV_BLOCK_PAGE_FILES})
  get_filename_component(name ${file} NAME)
  configure_file(${file} ${CMAKE_BINARY_DIR}/blocked/${name} COPYONLY)
endforeach()
