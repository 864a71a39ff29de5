dt_add_test(AlertsEndToEndTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/AlertsEndToEndTest.cpp
  LIBS dt_services Qt6::Test LABELS e2e)
if(TARGET AlertsEndToEndTest)
  target_compile_definitions(AlertsEndToEndTest PRIVATE DT_BUILD_DIR="${CMAKE_BINARY_DIR}"
    DT_CMAKE_COMMAND="${CMAKE_COMMAND}")
  add_dependencies(AlertsEndToEndTest dialtrove dialtrove-tool schemlift delaunch schemlift_new_database)
endif()
include(${PROJECT_SOURCE_DIR}/tests/db/FirebirdServerLock.cmake)
dt_firebird_server_lock(AlertsEndToEndTest EMBEDDED)
