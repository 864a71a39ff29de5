dt_add_test(BlockingEndToEndTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/BlockingEndToEndTest.cpp
  LIBS dt_services Qt6::Test LABELS e2e)
if(TARGET BlockingEndToEndTest)
  target_compile_definitions(BlockingEndToEndTest PRIVATE DT_BUILD_DIR="${CMAKE_BINARY_DIR}"
    DT_CMAKE_COMMAND="${CMAKE_COMMAND}")
  add_dependencies(BlockingEndToEndTest dialtrove dialtrove-tool schemlift delaunch schemlift_new_database)
endif()
# The program runs schemlift at start-up.
include(${PROJECT_SOURCE_DIR}/tests/db/FirebirdServerLock.cmake)
dt_firebird_server_lock(BlockingEndToEndTest EMBEDDED)
