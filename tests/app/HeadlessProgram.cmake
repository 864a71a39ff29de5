dt_add_test(HeadlessProgramTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/HeadlessProgramTest.cpp
  LIBS dt_services LABELS e2e)
if(TARGET HeadlessProgramTest)
  target_compile_definitions(HeadlessProgramTest PRIVATE DT_BUILD_DIR="${CMAKE_BINARY_DIR}"
    DT_CMAKE_COMMAND="${CMAKE_COMMAND}")
  # The test installs the build: everything installed must be built first.
  add_dependencies(HeadlessProgramTest dialtrove dialtrove-tool schemlift delaunch schemlift_new_database)
endif()
# The program runs schemlift at start-up.
include(${PROJECT_SOURCE_DIR}/tests/db/FirebirdServerLock.cmake)
dt_firebird_server_lock(HeadlessProgramTest EMBEDDED)
