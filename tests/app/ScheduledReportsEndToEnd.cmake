dt_add_test(ScheduledReportsEndToEndTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/ScheduledReportsEndToEndTest.cpp
  LIBS dt_services LABELS e2e)
if(TARGET ScheduledReportsEndToEndTest)
  target_compile_definitions(ScheduledReportsEndToEndTest PRIVATE DT_BUILD_DIR="${CMAKE_BINARY_DIR}"
    DT_CMAKE_COMMAND="${CMAKE_COMMAND}")
  add_dependencies(ScheduledReportsEndToEndTest dialtrove dialtrove-tool schemlift delaunch schemlift_new_database)
endif()
# The program runs schemlift at start-up.
include(${PROJECT_SOURCE_DIR}/tests/db/FirebirdServerLock.cmake)
dt_firebird_server_lock(ScheduledReportsEndToEndTest EMBEDDED)
